#pragma once

#include <memory>
#include <string>
#include <vector>

#include "main/core/StatusItem.h"
#include "main/core/StatusMenu.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Menu.h"

namespace cv {

class AboutWindow;
class UpdateBadge;
class UpdatedWindow;
class Updater;
class WhatsNewController;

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

    // Replaces the application's main menu with an empty application menu and the Edit menu, so
    // that text fields in Corvalen's windows answer the editing shortcuts.
    static void installEditMenu();

    // Rebuilds the status menu from the current state; called every time it opens.
    void menuNeedsUpdate(mac::Menu& menu);
    // Runs a status-menu entry's action.
    void perform(const MenuEntry& entry);
    // Ends the application, as the status menu's Quit does: the process's run loop stops and
    // `applicationWillTerminate` saves what must be saved.
    void terminate();

    StatusItem statusItem;
    // Updates, the update badge and the release-note and About windows, made at launch.
    std::unique_ptr<UpdateBadge> updateBadge;
    std::unique_ptr<UpdatedWindow> updatedWindow;
    std::unique_ptr<WhatsNewController> whatsNew;
    std::unique_ptr<AboutWindow> about;
    std::unique_ptr<Updater> updater;
    mac::TimerRef retryTimer;
    // The status menu, attached to the status item during launch.
    std::shared_ptr<mac::Menu> statusMenu;
    // Set once the application is to terminate.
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
