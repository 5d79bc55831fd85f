#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/HookRoutes.h"
#include "main/core/app/Core.h"
#include "main/core/menu/StatusItem.h"
#include "main/finder/CopyPath.h"
#include "main/finder/DesktopArrange.h"
#include "main/finder/FinderAddressBar.h"
#include "main/finder/NewItem.h"
#include "main/onboarding/AboutWindow.h"
#include "main/onboarding/CrashReports.h"
#include "main/onboarding/FeedbackPage.h"
#include "main/onboarding/OnboardingHooks.h"
#include "main/onboarding/OnboardingSettings.h"
#include "main/onboarding/ReviewHooks.h"
#include "main/onboarding/ReviewPrompt.h"
#include "main/onboarding/ReviewSender.h"
#include "main/onboarding/ReviewWindow.h"
#include "main/onboarding/Uninstaller.h"
#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/Updater.h"
#include "main/onboarding/WelcomeController.h"
#include "main/onboarding/WhatsNewController.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/PlacementSettings.h"
#include "main/placement/WindowPlacement.h"
#include "main/selftest/CheckHooks.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/SelfTestDriver.h"
#include "main/selftest/SelfTestHooks.h"
#include "main/settings/SettingsController.h"
#include "main/settings/SettingsHooks.h"
#include "main/switcher/DockNewWindow.h"
#include "main/switcher/DockPreviews.h"
#include "main/switcher/SwitcherSettings.h"
#include "main/switcher/WindowSwitcher.h"
#include "main/taskmanager/TaskManager.h"
#include "main/taskmanager/TaskManagerHooks.h"
#include "main/uitests/UIExplorer.h"
#include "main/windows/WindowPreviews.h"
#include "main/windows/WindowRaiser.h"
#include "platform/Bundle.h"
#include "platform/MachineStatistics.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/ProcessStatistics.h"
#include "platform/RunLoop.h"
#include "platform/ui/Menu.h"

namespace cv {

// The application delegate and the one owner of the running application: it builds the core and
// every subsystem in launch order, plugs the subsystems into the core's interfaces, runs the
// launch sequence, answers a reopen with the settings window and saves what must be saved at
// termination. The simulated Mac's runner makes one, runs it and ends it; each test makes its
// own. The self-test and the scripted tests see it as the running application, through the
// references of its base.
class AppDelegate : public RunningApp, private StatusMenuContributor, private FixSwitchListener {
  public:
    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch sequence, in its fixed order.
    void applicationDidFinishLaunching();
    // Shows the settings window; answers false so that nothing else happens.
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();

    // Runs the main run loop until `terminate` was asked for or `seconds` have passed.
    void run(double seconds = 1e12);
    // Ends the application, as the status menu's Quit does: `run` returns and
    // `applicationWillTerminate` saves what must be saved. A self-test in progress stops at once
    // and ends, putting everything back, first.
    void terminate() {
        terminateRequested_ = true;
        core.selfTest.askToQuit();
    }
    bool terminateRequested() const { return terminateRequested_; }

    // Asks for confirmation and uninstalls Corvalen (the settings window's Help page).
    void uninstall();
    // The status the process ends with: the silent uninstaller's, else 0.
    int exitStatus() const { return exitStatus_; }

    // Run by the welcome guide when Accessibility arrived: installs the taps at once and stops
    // the retry.
    void permissionGranted();

    // Replaces the application's main menu with an empty application menu, File › Close Window,
    // the Edit menu and Window › Minimize, so that Corvalen's windows answer the editing and
    // window shortcuts.
    static void installMainMenu();

    // Rebuilds the status menu from the current state; called every time it opens.
    void menuNeedsUpdate(mac::Menu& menu);
    // Runs a status-menu entry's action.
    void perform(const MenuEntry& entry);

    Core core;
    // The subsystems, in the order they are built.
    SettingsController settings{core};
    WelcomeController welcome{[this](Fix fix, bool on) { core.switches.setOn(fix, on); }};
    // Updates, the update badge and the release-note and About windows.
    UpdateBadge updateBadge{mac::mainLoop(), mac::NotificationCenter::defaultCenter()};
    UpdatedWindow updatedWindow{[this] { whatsNew.show(); }};
    WhatsNewController whatsNew{updatedWindow};
    AboutWindow about{whatsNew};
    Updater updater;
    // Crash reports, reviews and feedback.
    CrashReports crashReports{{mac::mainLoop(), [this] { return core.selfTest.running; }}};
    ReviewSender reviewSender{mac::mainLoop()};
    ReviewWindow review{reviewSender};
    ReviewPrompt reviewPrompt{{mac::mainLoop(), core.usage, [this] { return core.selfTest.running; },
                               [] { return WelcomeController::hasFinished(); }, [this] { review.show(); },
                               [this] { settings.show(SettingsController::Section::feedback); }}};
    // The Feedback page's form, for the settings window to host.
    FeedbackPage feedback{[this] { review.show(); }};
    // The crash-report choice, the feedback form, the welcome guide, the news emails and the
    // updates, for the settings window.
    OnboardingSettings onboardingSettings{{.feedback = feedback,
                                           .welcome = welcome,
                                           .updater = updater,
                                           .badge = updateBadge,
                                           .whatsNew = whatsNew}};
    ReviewHooks reviewHooks{mac::mainLoop(), review, reviewPrompt, reviewSender};
    TaskManager taskManager{{mac::Preferences::standard(), mac::ProcessStatistics::system(),
                             mac::MachineStatistics::system(), [this] { core.usage.add(Fix::taskManager); },
                             mac::Bundle::main().resourcesPath()}};
    TaskManagerHooks taskManagerHooks{taskManager};
    WindowPreviews previews{mac::mainLoop(), [this] { return core.selfTest.running; }};
    WindowRaiser raiser{mac::mainLoop()};
    WindowSwitcher switcher{core.environment, core.switches, core.excludedApps,
                            mac::mainLoop(),  previews,      raiser};
    DockPreviews dockPreviews{core.environment, previews, raiser, mac::mainLoop()};
    DockNewWindow dockNewWindow{dockPreviews, mac::mainLoop()};
    // The switcher's and the Dock previews' options, for the settings window.
    SwitcherSettings switcherSettings;
    KeepOnTop keepOnTop{core.switches, core.usage, core.selfTest, mac::mainLoop()};
    // Keep on top's style and snapping's view of macOS tiling, for the settings window.
    PlacementSettings placementSettings{keepOnTop};
    WindowPlacement placement{mac::mainLoop(), core, raiser, previews, keepOnTop};
    FinderAddressBar addressBar{[this] { core.usage.add(Fix::finderKeys); }, mac::mainLoop()};
    CopyPath copyPath{mac::mainLoop()};
    NewItem newItem{newItemServices(), mac::mainLoop()};
    DesktopArrange desktopArrange{desktopEnvironment()};
    SelfTestDriver selfTest{core};
    SelfTestHooks selfTestHooks{selfTest, selfTestEnvironment(), updatedWindow, whatsNew};
    CheckHooks checkHooks{*this};
    SettingsHooks settingsHooks{settings};
    OnboardingHooks onboardingHooks{welcome};
    UIExplorer explorer{*this};
    // Every hook with the handler of its owner, in the order they are registered.
    HookRoutes hookRoutes{hookTable()};

    StatusItem statusItem;
    mac::TimerRef retryTimer;
    // The status menu, attached to the status item during launch.
    std::shared_ptr<mac::Menu> statusMenu;

  private:
    // The status menu's entries that belong to the subsystems.
    void contribute(StatusMenuState& state) override;
    bool perform(MenuAction action) override;
    // The fixes whose subsystems start or stop with their switch.
    void fixSwitched(Fix fix, bool on) override;

    void pauseChanged();
    // What the New menu needs of the core.
    NewItemServices newItemServices();
    // What the self-test's hooks read of the application.
    SelfTestHooks::Environment selfTestEnvironment();
    std::vector<HookRoutes::Route> hookTable();
    // What the desktop order is built with: the fix's switch, the pause and usage from the core.
    DesktopArrange::Environment desktopEnvironment();

    // What the uninstaller needs: the taps stopped, and the end of the application.
    Uninstaller::Environment uninstallEnvironment();

    bool terminateRequested_ = false;
    int exitStatus_ = 0;
    std::vector<mac::NotificationObserver> observers_;
    mac::TimerRef pauseEndTimer_;
    mac::TimerRef permissionCheckTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
