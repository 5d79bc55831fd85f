#pragma once

#include <functional>
#include <string>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/Scene.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace cv::test {

// The person at the screen answering a modal window of this application: once a modal window
// that `wanted` accepts runs, `act` clicks or types through the event stream, from inside the
// modal session as a person would. A timer on the main run loop in every mode looks for it, so
// the session must draw and take input for the answer to arrive. Answers once; stops looking
// when destroyed.
class ModalPerson {
  public:
    using Wanted = std::function<bool(mac::Window&)>;
    using Act = std::function<void(mac::Window&)>;

    ModalPerson(Wanted wanted, Act act) : wanted_(std::move(wanted)), act_(std::move(act)) {
        timer_ = mac::RunLoop::main().scheduleTimer(
            0.05, true,
            [this](mac::Timer& timer) {
                mac::Window* modal = mac::AppWindows::modalWindow();
                if (!modal || !modal->isVisible() || (wanted_ && !wanted_(*modal)))
                    return;
                timer.invalidate();
                acted_ = true;
                act_(*modal);
            },
            mac::RunLoopMode::common);
    }
    ~ModalPerson() { timer_->invalidate(); }
    ModalPerson(const ModalPerson&) = delete;
    ModalPerson& operator=(const ModalPerson&) = delete;

    bool acted() const { return acted_; }

  private:
    Wanted wanted_;
    Act act_;
    mac::TimerRef timer_;
    bool acted_ = false;
};

// The shown button of a window titled `title`, or nullptr.
inline mac::Button* buttonTitled(mac::Window& window, const std::string& title) {
    for (mac::View* v : mac::allViews(window.contentView()))
        if (auto* b = dynamic_cast<mac::Button*>(v);
            b && b->title() == title && !b->isHiddenOrHasHiddenAncestor())
            return b;
    return nullptr;
}

// The middle of a view of a window on screen, in the window server's coordinates: where the
// person clicks it.
inline mac::Point screenCentre(mac::sim::Scene& scene, mac::View& view) {
    mac::Window& window = *view.window();
    const uint32_t number = scene.desktop().hostWindows().serverNumber(window);
    const mac::sim::SimWindow* server = scene.windows().window(number);
    if (!server)
        return {-1, -1};
    const mac::Rect bounds = view.bounds();
    const mac::Point inWindow = view.convertTo(mac::Point{bounds.midX(), bounds.midY()}, nullptr);
    return {server->frame.minX() + inWindow.x, server->frame.minY() + server->frame.height() - inWindow.y};
}

// Clicks the button titled `title` of a window, as the person does.
inline void clickButton(mac::sim::Scene& scene, mac::Window& window, const std::string& title) {
    if (mac::Button* button = buttonTitled(window, title))
        scene.click(screenCentre(scene, *button));
}

}  // namespace cv::test
