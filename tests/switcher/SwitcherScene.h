#pragma once

#include <string>
#include <vector>

#include "main/app/AppDelegate.h"
#include "main/switcher/WindowSwitcher.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/Scene.h"
#include "platform/sim/WindowServer.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// Corvalen launched on a simulated Mac with Accessibility, ready for windows to switch between.
class SwitcherScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        launch();
    }

    WindowSwitcher& switcher() { return delegate->switcher; }

    mac::sim::GenericApp& app(const std::string& name) { return scene->launch("com.example." + name, name); }
    uint32_t window(mac::sim::SimApp& owner, const std::string& title,
                    mac::Rect frame = {100, 100, 600, 400}) {
        uint32_t n = scene->openWindow(owner, title, frame);
        scene->settle();
        return n;
    }
    void activate(mac::sim::SimApp& a) {
        scene->desktop().activate(a.pid());
        scene->settle();
    }

    // Lets every capture under way finish: background work and its hand-backs to the main
    // thread, however long they take on a busy machine.
    static void finishCaptures() {
        for (int i = 0; i < 6; ++i) {
            mac::DispatchQueue::global().sync();
            mac::mainLoop().drain();
        }
    }

    static std::vector<std::string> titles(const std::vector<SwitchableWindow>& list) {
        std::vector<std::string> out;
        for (const auto& w : list)
            out.push_back(w.title);
        return out;
    }
};

}  // namespace cv::test
