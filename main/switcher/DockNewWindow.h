#pragma once

#include <optional>
#include <string>

#include "main/core/keys/PointerWatcher.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"

namespace cv {

class DockPreviews;

// A middle click, or a click with Shift alone, on an application's Dock icon opens a new window
// of that application, as a middle click on a taskbar button does: a running application is
// brought forward and the plain Command-N item of its third menu (normally File) pressed, any
// other is opened. The press and its release never reach the Dock. Made by the application's
// owner; main thread only.
class DockNewWindow : public PointerWatcher {
  public:
    static constexpr double dockSlack = 4;
    static constexpr double pressDelay = 0.25;

    DockNewWindow(DockPreviews& dock, mac::RunLoop& loop);
    ~DockNewWindow() override;
    DockNewWindow(const DockNewWindow&) = delete;
    DockNewWindow& operator=(const DockNewWindow&) = delete;

    // At the head of the event stream: takes the press when it lands on an application icon.
    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;

    // The file URL of the application whose Dock icon lies at a point (window-server
    // coordinates), running or not; nothing elsewhere. Clicks away from the Dock cost a rectangle
    // test only.
    std::optional<std::string> dockApp(mac::Point at);
    // Opens another window of the application at `url`, starting it when it is not running.
    void open(const std::string& url, InputEnvironment& env);
    // The plain, enabled Command-N item of the application's third menu, without a submenu.
    static std::optional<mac::AXElement> newWindowItem(const mac::RunningApplication& app);

  private:
    DockPreviews& dock_;
    mac::RunLoop& loop_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
