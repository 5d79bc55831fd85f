/*
 * Answers the key road's questions from the running system: Accessibility for focus and text
 * editing, the screens for the menu bar, preferences for scrolling, the main run loop for queued
 * work. Focus and editing are asked afresh each time, while the screen list is kept until a change
 * notice marks it stale.
 */
#include "main/core/keys/InputEnvironment.h"

#include <algorithm>

#include "main/core/app/Coordinates.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Usage.h"
#include "main/core/app/Waiting.h"
#include "platform/Accessibility.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

// Inside the tap callback no Accessibility question may wait longer than this.
constexpr double tapTimeout = 0.1;
// The system status bar's thickness.
constexpr double statusBarThickness = 24;

class LiveInputEnvironment final : public InputEnvironment {
  public:
    bool isOn(Fix fix) override { return cv::isOn(fix); }
    bool isSwitchedOn(Fix fix) override { return cv::isSwitchedOn(fix); }

    // The focused element comes first because a panel can hold the keyboard while another
    // application is frontmost. An element without a usable process, or whose application has
    // ended, passes the question on, at last to the frontmost application.
    std::optional<KeyApp> keyApplication() override {
        mac::AXElement system = mac::AXElement::systemWide();
        system.setMessagingTimeout(tapTimeout);
        for (const char* attribute : {"AXFocusedUIElement", "AXFocusedApplication"}) {
            auto element = system.get<mac::AXElement>(attribute);
            if (!element)
                continue;
            auto pid = element->pid();
            if (!pid || *pid == 0)
                continue;
            if (auto app = mac::RunningApplication::withPid(*pid); app && !app->isTerminated())
                return KeyApp{*pid, app->bundleIdentifier().value_or("")};
        }
        if (auto front = mac::Workspace::frontmostApplication())
            return KeyApp{front->processIdentifier(), front->bundleIdentifier().value_or("")};
        return std::nullopt;
    }

    bool isEditingText(int32_t pid) override {
        mac::AXElement app = mac::AXElement::application(pid);
        app.setMessagingTimeout(tapTimeout);
        auto focused = app.get<mac::AXElement>("AXFocusedUIElement");
        // No answer counts as not editing, so a failed question lets the caller's keys act.
        if (!focused)
            return false;
        focused->setMessagingTimeout(tapTimeout);
        auto role = focused->get<std::string>("AXRole");
        return role && (*role == "AXTextField" || *role == "AXTextArea" || *role == "AXComboBox");
    }

    bool isOverMenuBar(mac::Point point) override {
        const auto& screens = this->screens();
        const mac::ScreenInfo* s = Coordinates::screen(screens, point);
        if (!s)
            return false;
        const double height = Coordinates::primaryHeight(screens);
        const double top = Coordinates::flip(s->frame, height).minY();
        // Screen frames count upwards and event points downwards, hence the flip above. With a
        // frame top of 900 and a visible top of 862 the bar is 38 high; a hidden bar gives 0 and
        // still counts as 24.
        const double bar = std::max({24.0, s->frame.maxY() - s->visibleFrame.maxY(), statusBarThickness});
        return point.y - top < bar;
    }

    bool readNaturalScrolling() override {
        // An unset preference means natural scrolling, the system's default.
        return mac::Preferences::global().boolean("com.apple.swipescrolldirection").value_or(true);
    }

    bool selfTestRunning() override { return cv::selfTestRunning; }

    void queue(std::function<void()> work) override { mac::mainLoop().performBlock(std::move(work)); }

    void used(Fix fix, double burst) override { Usage::shared().add(fix, burst); }

  private:
    // The screen list, kept until the arrangement changes, so a scroll never copies it.
    const std::vector<mac::ScreenInfo>& screens() {
        if (!screensKnown_) {
            // Registered once, before the list is read, so a later change is not missed. The
            // handler only marks the list stale; the next question reads it again.
            if (!handler_)
                handler_ = mac::Screens::addChangeHandler([this] { screensKnown_ = false; });
            screens_ = mac::Screens::all();
            screensKnown_ = true;
        }
        return screens_;
    }

    std::vector<mac::ScreenInfo> screens_;
    bool screensKnown_ = false;
    uint64_t handler_ = 0;
};

}  // namespace

InputEnvironment& liveInputEnvironment() {
    // Built on first use and kept until the program ends, which the screen handler's captured
    // `this` relies on.
    static LiveInputEnvironment env;
    return env;
}

}  // namespace cv
