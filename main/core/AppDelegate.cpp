/*
 * Starts and ends the application and routes its status menu. The launch method connects the parts
 * in a fixed order: appearance, status icon, observers of update and pause notices, menu, welcome
 * guide, and last the event taps, which a timer retries until startTap succeeds. After that,
 * control arrives through callbacks: opening the menu refills it, choosing an entry reaches
 * perform, and a distributed notification reaches its hook. The update, pause, menu and permission
 * callbacks hold alive_ weakly, so they can tell that the delegate is gone before they touch it.
 */
#include "main/core/AppDelegate.h"

#include <algorithm>

#include "main/core/AppAppearance.h"
#include "main/core/ClipboardHistory.h"
#include "main/core/EventTaps.h"
#include "main/core/ExcludedApps.h"
#include "main/core/Pause.h"
#include "main/core/SettingsCarryOver.h"
#include "main/core/Usage.h"
#include "main/finder/DesktopArrange.h"
#include "main/finder/NewItem.h"
#include "main/onboarding/AboutWindow.h"
#include "main/onboarding/CrashReports.h"
#include "main/onboarding/MoveToApplications.h"
#include "main/onboarding/ReviewPrompt.h"
#include "main/onboarding/ReviewSender.h"
#include "main/onboarding/Uninstaller.h"
#include "main/onboarding/UpdateBadge.h"
#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/Updater.h"
#include "main/onboarding/WelcomeController.h"
#include "main/onboarding/WhatsNewController.h"
#include "main/selftest/Hooks.h"
#include "main/settings/SettingsController.h"
#include "main/switcher/WindowPreviews.h"
#include "main/switcher/WindowSwitcher.h"
#include "platform/Accessibility.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

namespace cv {

// Null until the delegate is made, so code that can run earlier has to test it first, as setOn
// does.
std::unique_ptr<AppDelegate> delegate;

// Registered before the first-time start-at-login step. The views point at string literals, so
// they stay valid as long as the static list does.
const std::vector<std::string_view>& hooksGroupA() {
    static const std::vector<std::string_view> names = {"selftest", "selftestpart", "updatedpreview"};
    return names;
}

// Registered after the start-at-login step and before the welcome guide can show.
const std::vector<std::string_view>& hooksGroupB() {
    static const std::vector<std::string_view> names = {
        "status",          "relaunch",      "welcomesnapshot", "appearancecheck", "reviewsnapshot",
        "reviewsendcheck", "newssendcheck", "reviewnote",      "settingssnapshot"};
    return names;
}

// Registered once the window switcher, clipboard history and new-item parts have been started.
const std::vector<std::string_view>& hooksGroupC() {
    static const std::vector<std::string_view> names = {
        "keepontop",       "keepontopcheck", "keepontopscroll", "taskmanagersnapshot", "uiexplore",
        "taskmanagersize", "tmpicture",      "selftestesc",     "featurecheck",        "previewcheck",
        "windowlist",      "alttabcheck",    "whatsnewsnapshot"};
    return names;
}

// Members are built in the order the class declares them, and the later ones take references to
// the earlier ones: whatsNew needs updatedWindow, about needs whatsNew, updater needs updateBadge.
// Keep the declarations in that order. The updatedWindow callback names whatsNew before it exists,
// which works because it captures `this` and reads the pointer only when it is called.
AppDelegate::AppDelegate()
    : updateBadge(std::make_unique<UpdateBadge>(mac::mainLoop(), mac::NotificationCenter::defaultCenter())),
      updatedWindow(std::make_unique<UpdatedWindow>([this] { whatsNew->show(); })),
      whatsNew(std::make_unique<WhatsNewController>(*updatedWindow)),
      about(std::make_unique<AboutWindow>(*whatsNew)),
      updater(std::make_unique<Updater>(*updateBadge,
                                        UpdateController::Environment{
                                            .terminate = [this] { terminate(); },
                                            .immediateFocus =
                                                [] {
                                                    // Both must hold: an active application without a
                                                    // key window does not count as focused.
                                                    return mac::RunningApplication::current().isActive() &&
                                                           mac::AppWindows::keyWindow();
                                                },
                                        })) {}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    // Any of these can be null: retryTimer when the first startTap succeeded, pauseEndTimer_ when
    // no pause end was known, and all three when launch stopped early.
    for (auto* timer : {&retryTimer, &pauseEndTimer_, &permissionCheckTimer_})
        if (*timer)
            (*timer)->invalidate();
}

void AppDelegate::applicationDidFinishLaunching() {
    // The uninstall argument is handled before anything else in the launch, ahead of the settings,
    // the icon and the taps.
    const auto& arguments = mac::launchArguments();
    if (std::find(arguments.begin(), arguments.end(), "--uninstall") != arguments.end())
        Uninstaller::runSilently();

    SettingsCarryOver::run();
    AppAppearance::apply();
    installEditMenu();
    // A true answer ends the launch here: no icon, observers, timers or taps are set up, and
    // statusMenu stays null.
    if (MoveToApplications::offerIfNeeded())
        return;
    CrashReports::start();
    statusItem.setUpIcon();

    auto& local = mac::NotificationCenter::defaultCenter();
    // The callbacks test whether this pointer still locks, not the bool behind it. As alive_ is
    // the last member declared, it is the first one destroyed, so the test fails before the other
    // members go.
    std::weak_ptr<bool> alive = alive_;
    observers_.push_back(local.addObserver(std::string(UpdateBadge::changed), [this, alive](const auto&) {
        if (alive.lock())
            statusItem.showUpdateBadge(updateBadge->version());
        SettingsController::shared().refreshIfShowing(SettingsController::Section::update);
    }));
    observers_.push_back(local.addObserver(std::string(Pause::changedNotice), [this, alive](const auto&) {
        if (alive.lock())
            statusItem.setDimmed(Pause::isPaused());
        DesktopArrange::shared().refresh();
    }));
    // The observer above hears only later changes, so the present state is applied once by hand,
    // here and for the dimmed icon below.
    DesktopArrange::shared().refresh();
    ReviewPrompt::setAnchor(statusItem.button());
    ReviewPrompt::start();
    ReviewSender::startRetrying();
    statusItem.setDimmed(Pause::isPaused());
    if (auto end = Pause::until()) {
        // One second is added so that the timer fires after the end and not just before it: a
        // pause ending in 90 seconds gives a wait of 91.
        double wait = (*end - mac::mainLoop().now()) + 1.0;
        pauseEndTimer_ = mac::mainLoop().scheduleTimer(wait, false, [](mac::Timer&) { Pause::changed(); });
    }
    ExcludedApps::shared();
    statusMenu = std::make_shared<mac::Menu>();
    // The menu is attached empty; its entries are made each time it is about to open.
    statusMenu->delegate().needsUpdate = [this, alive](mac::Menu& menu) {
        if (alive.lock())
            menuNeedsUpdate(menu);
    };
    statusItem.item().setMenu(statusMenu);

    registerHooks(hooksGroupA());
    SettingsCarryOver::enableStartAtLoginFirstTime();
    registerHooks(hooksGroupB());

    // Set before showIfNeeded, so that a grant made while the guide is open finds the callback in
    // place.
    WelcomeController::shared().onPermissionGranted = [this, alive] {
        if (alive.lock())
            permissionGranted();
    };
    WelcomeController::shared().showIfNeeded();
    whatsNew->checkAfterUpdate(mac::Preferences::standard().contains("lastRunVersion"));
    updater->controller();
    updater->checkOnLaunch();
    WindowSwitcher::shared().start();
    ClipboardHistory::shared().start();
    NewItem::shared().start();
    // Checked once, six seconds after this point, and skipped if Accessibility is not granted or
    // the welcome guide is unfinished by then.
    permissionCheckTimer_ = mac::mainLoop().scheduleTimer(6.0, false, [](mac::Timer&) {
        if (mac::Accessibility::isProcessTrusted() && WelcomeController::hasFinished())
            WindowPreviews::checkPermission();
    });
    registerHooks(hooksGroupC());

    // The first attempt is made at once. If it fails, a repeating timer tries every two seconds
    // and stops itself on the first success.
    if (!startTap()) {
        retryTimer = mac::mainLoop().scheduleTimer(2.0, true, [alive](mac::Timer& timer) {
            if (!alive.lock())
                return;
            if (startTap())
                timer.invalidate();
        });
    }
}

// A tap that already exists means the retry timer got there first, and starting again would create
// a second pair. If startTap fails here, the timer is left running to try again.
void AppDelegate::permissionGranted() {
    if (eventTap)
        return;
    if (startTap() && retryTimer)
        retryTimer->invalidate();
}

bool AppDelegate::applicationShouldHandleReopen() {
    SettingsController::shared().showForReopen();
    return false;
}

void AppDelegate::applicationWillTerminate() {
    Usage::shared().save();
    updater->controller().applicationWillTerminate();
}

void AppDelegate::installEditMenu() {
    auto main = std::make_shared<mac::Menu>();
    // macOS treats the first item of the main menu as the application menu, so this empty one
    // keeps Edit from taking that place.
    main->addItem("").setSubmenu(std::make_shared<mac::Menu>());
    auto edit = std::make_shared<mac::Menu>("Edit");
    struct EditItem {
        const char* title;
        mac::StandardAction action;
        const char* key;
    };
    // A capital key equivalent includes Shift, so "Z" makes Redo Shift-Command-Z while "z" is
    // plain Command-Z.
    static constexpr EditItem before[] = {{"Undo", mac::StandardAction::undo, "z"},
                                          {"Redo", mac::StandardAction::redo, "Z"}};
    static constexpr EditItem after[] = {{"Cut", mac::StandardAction::cut, "x"},
                                         {"Copy", mac::StandardAction::copy, "c"},
                                         {"Paste", mac::StandardAction::paste, "v"},
                                         {"Select All", mac::StandardAction::selectAll, "a"}};
    auto add = [&](const EditItem& e) {
        auto& item = edit->addItem(e.title, nullptr, e.key);
        item.setStandardAction(e.action);
    };
    for (const auto& e : before)
        add(e);
    edit->addSeparator();
    for (const auto& e : after)
        add(e);
    main->addItem("Edit").setSubmenu(edit);
    mac::Menu::setMainMenu(main);
}

void AppDelegate::menuNeedsUpdate(mac::Menu& menu) {
    std::weak_ptr<bool> alive = alive_;
    StatusMenuState state = StatusMenuState::current();
    // The waiting version is known to the delegate's badge, so it is filled in here before the
    // entries are built.
    state.updateVersion = updateBadge->version();
    StatusMenu::fill(menu, StatusMenu::build(state), [this, alive](const MenuEntry& entry) {
        if (alive.lock())
            perform(entry);
    });
}

// Entries that need an object owned by the delegate are handled and return here; the others leave
// the switch through default and go to StatusMenu::perform with their represented object.
void AppDelegate::perform(const MenuEntry& entry) {
    switch (entry.action) {
        case MenuAction::terminate:
            terminate();
            return;
        case MenuAction::openUpdate:
            updateBadge->open();
            return;
        case MenuAction::showAbout:
            about->show();
            return;
        case MenuAction::whatsNew:
            whatsNew->show();
            return;
        case MenuAction::checkForUpdates:
            updater->checkNow();
            return;
        default:
            break;
    }
    StatusMenu::perform(entry.action, entry.representedObject);
}

// Only raises the flag. Nothing is saved here; that happens in applicationWillTerminate.
void AppDelegate::terminate() {
    terminateRequested = true;
}

// Observes one distributed notification per name, formed as Hooks::prefix followed by the name.
// Each call appends to observers_, so registering a group twice would run its hooks twice.
void AppDelegate::registerHooks(const std::vector<std::string_view>& names) {
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    for (std::string_view name : names) {
        std::string hook(name);
        observers_.push_back(
            center.addObserver(std::string(Hooks::prefix) + hook, [this, hook](const auto& n) {
                // Every hook goes through the common handler; the two below also need a window
                // object that only the delegate holds.
                Hooks::handle(hook, n);
                if (hook == "updatedpreview")
                    Hooks::updatedPreview(*updatedWindow, n.object.value_or(""));
                else if (hook == "whatsnewsnapshot")
                    Hooks::whatsNewSnapshot(*whatsNew);
            }));
    }
}

}  // namespace cv
