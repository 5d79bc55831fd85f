#pragma once

#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/WindowServer.h"

namespace mac::sim {

// Applications with the few characters tests need. A GenericApp keeps running with no windows
// and quits when asked; these two do not.

// Refuses every quit request, as an application asking about unsaved work does.
class StubbornApp : public GenericApp {
  public:
    using GenericApp::GenericApp;
    bool shouldTerminate() override { return false; }
};

// Has stopped answering: Accessibility messages take `delay` seconds, a quit request is never
// answered and input is lost. Only a forced end removes it.
class HungApp : public GenericApp {
  public:
    HungApp(std::string bundleIdentifier, std::string name, double delay = 30)
        : GenericApp(std::move(bundleIdentifier), std::move(name)) {
        answerDelay = delay;
    }
    void keyEvent(const Event&) override {}
    void mouseEvent(uint32_t, Point, const Event&) override {}
};

// A document whose close button asks whether to save instead of closing: the window stays.
class SavePromptApp : public GenericApp {
  public:
    using GenericApp::GenericApp;
    void closeButton(uint32_t window) override { ++saveQuestions; }
    int saveQuestions = 0;
};

// Plays a video: the content of its windows changes thirty times a second while `play` runs.
class VideoApp : public GenericApp {
  public:
    VideoApp() : GenericApp("com.example.video", "Video Player") {}
    ~VideoApp() override { stop(); }

    // Opens a window that plays: a bar sweeps across a coloured picture.
    uint32_t openVideo(const std::string& title, Rect frame) {
        WindowSpec spec;
        spec.title = title;
        spec.frame = frame;
        auto frames = frames_;
        spec.painter = [frames](cairo_t* cr, double w, double h) {
            const double t = *frames / 30.0;
            cairo_set_source_rgb(cr, 0.1 + 0.4 * (0.5 + 0.5 * std::sin(t)), 0.2, 0.5);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 0.8, 0.2);
            cairo_rectangle(cr, std::fmod(*frames * 7.0, std::max(1.0, w)), 0, w / 10, h);
            cairo_fill(cr);
        };
        return openWindow(spec);
    }
    void play() {
        if (timer_)
            return;
        auto frames = frames_;
        const int32_t owner = pid();
        timer_ = mainLoop().scheduleTimer(
            1.0 / 30, true,
            [frames, owner](Timer&) {
                ++*frames;
                Desktop& d = Desktop::shared();
                for (uint32_t n : d.windowServer().windowsOf(owner))
                    d.windowServer().contentChanged(n);
            },
            RunLoopMode::common);
    }
    void stop() {
        if (timer_)
            timer_->invalidate();
        timer_.reset();
    }

  private:
    std::shared_ptr<int> frames_ = std::make_shared<int>(0);
    TimerRef timer_;
};

}  // namespace mac::sim
