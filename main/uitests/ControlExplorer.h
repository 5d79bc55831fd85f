#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/core/app/MainTask.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace cv {

class ExplorerLog;
class WindowChecks;

// Sets every switch, check box, segmented control, pop-up button and slider of a page to each of
// its other values, as a user's click would, checks the page after each change, notes alerts and
// windows the change brought up, and puts the control back. Controls about e-mail or the
// newsletter are left alone: they reach outside the Mac.
class ControlExplorer {
  public:
    // What the exploration shares with the run it is part of.
    struct Run {
        ExplorerLog& log;
        WindowChecks& checks;
        // The step being explored, named in the lines.
        std::string& step;
        // Texts of alerts the watchdog dismissed, not reported yet.
        std::vector<std::string>& alertNotes;
        // The application's visible titled windows.
        std::function<std::vector<mac::Window*>()> visibleWindows;
    };
    static constexpr int maxControls = 400;

    explicit ControlExplorer(Run run) : run_(std::move(run)) {}

    // The enabled, visible controls that a user changes, in view order.
    static std::vector<mac::Control*> interactiveControls(mac::Window& window);
    static std::vector<std::string> candidateValues(mac::Control& control);
    static std::string currentValue(mac::Control& control);
    // Sets the value and sends the control's action as a click would.
    static void set(mac::Control& control, const std::string& value);

    // Logs the alerts the watchdog dismissed under the current step, and forgets them.
    void reportAlerts();
    // Reports alerts, checks the window and closes windows a change opened.
    void afterChange(mac::Window& window, const std::string& name);
    MainTask exploreControls(mac::Window& window, std::string page, std::function<mac::Window*()> current,
                             std::function<void()> reopen);

    // Views with a radio-button or check-box role that are not set as a toolkit control is
    // (cards, and buttons taking the role such as stars), visible and enabled, in view order.
    static std::vector<mac::View*> roleControls(mac::Window& window);
    // The buttons that act (send, open, close) rather than hold a value: never pressed.
    static std::vector<std::string> actionButtons(mac::Window& window);
    // Presses every card once, checks the page, and presses back the one that was chosen (a
    // check box again); fails each card seen but never pressed (one that does not answer a
    // press, or one the page dropped before its turn); ends with a line naming the action
    // buttons left alone.
    MainTask pressRoleControls(mac::Window& window, std::string page, std::function<mac::Window*()> current);

  private:
    Run run_;
};

}  // namespace cv
