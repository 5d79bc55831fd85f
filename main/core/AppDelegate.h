#pragma once

#include <memory>
#include <string>
#include <vector>

#include "main/core/StatusItem.h"
#include "main/core/StatusMenu.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

namespace cv {

// The application delegate: owns the status item and the tap-retry timer, runs the launch
// sequence, answers a reopen with the settings window, saves usage at termination, and is the
// status menu's delegate and target. One instance for the life of the process.
class AppDelegate {
  public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch sequence, in its fixed order.
    void applicationDidFinishLaunching();
    // Shows the settings window; answers false so that nothing else happens.
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();

    // Run by the welcome guide when Accessibility arrived: installs the taps at once and stops
    // the retry.
    void permissionGranted();

    // The status menu, rebuilt from the current state every time it opens.
    std::vector<MenuEntry> menuNeedsUpdate();
    void perform(const MenuEntry& entry);

    StatusItem statusItem;
    mac::TimerRef retryTimer;
    // Whether the status menu is attached to the status item.
    bool menuAttached = false;
    // Set when the user chose Quit.
    bool terminateRequested = false;

  private:
    void registerHooks(const std::vector<std::string_view>& names);
    void pauseChanged();

    std::vector<mac::NotificationObserver> observers_;
    mac::TimerRef pauseEndTimer_;
    mac::TimerRef permissionCheckTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The one delegate, kept for the life of the process.
extern std::unique_ptr<AppDelegate> delegate;

// The hooks registered at each of the three points of the launch sequence, in order.
const std::vector<std::string_view>& hooksGroupA();
const std::vector<std::string_view>& hooksGroupB();
const std::vector<std::string_view>& hooksGroupC();

}  // namespace cv
