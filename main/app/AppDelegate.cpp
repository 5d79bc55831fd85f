/*
 * Joins the parts of the application and takes them from launch to exit. The constructor plugs the
 * subsystems, already built by their member initialisers, into the core's switches, dispatcher,
 * shortcuts and status menu. Launching then restores leftovers, reads settings, attaches the
 * status menu and starts the event taps last, trying again while they fail. After that, control
 * comes back through timers, notices, menu entries and switch changes; callbacks that lock a weak
 * pointer to alive_ skip their guarded work once it has expired. Asking to terminate sets a flag
 * that ends run, and applicationWillTerminate does the saving as a separate step.
 */
#include "main/app/AppDelegate.h"

#include <algorithm>

#include "main/core/fixes/Pause.h"
#include "main/core/fixes/SettingsCarryOver.h"
#include "main/core/look/AppAppearance.h"
#include "main/finder/ExplorerWindows.h"
#include "main/finder/FoldersFirst.h"
#include "main/onboarding/MoveToApplications.h"
#include "main/onboarding/Uninstaller.h"
#include "main/selftest/CheckCatalogue.h"
#include "main/uitests/ScriptedTests.h"
#include "main/windows/WindowPreviews.h"
#include "platform/Accessibility.h"
#include "platform/DispatchQueue.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

namespace cv {

// The base is initialised before the members, so it is handed objects that are not constructed
// yet. They may be bound as references there but not used until their own initialisers have run.
AppDelegate::AppDelegate()
    : RunningApp{.core = core,
                 .selfTest = selfTest,
                 .settings = settings,
                 .welcome = welcome,
                 .whatsNew = whatsNew,
                 .about = about,
                 .updater = updater,
                 .review = review,
                 .taskManager = taskManager,
                 .previews = previews,
                 .raiser = raiser,
                 .switcher = switcher,
                 .dockPreviews = dockPreviews,
                 .keepOnTop = keepOnTop,
                 .placement = placement,
                 .addressBar = addressBar,
                 .copyPath = copyPath,
                 .newItem = newItem,
                 .desktopArrange = desktopArrange,
                 .updatedWindow = updatedWindow,
                 .reviewPrompt = reviewPrompt,
                 .statusItem = statusItem},
      updater(updateBadge, UpdateController::Environment{
                               .terminate = [this] { terminate(); },
                               .immediateFocus =
                                   [] {
                                       // Both are asked at the moment of the call: the application
                                       // must be active and one of its windows must be the key
                                       // window.
                                       return mac::RunningApplication::current().isActive() &&
                                              mac::AppWindows::keyWindow();
                                   },
                           }) {
    // Fixes whose switch is Finder's own setting.
    core.switches.provide(Fix::explorerWindows, {.read = [] { return ExplorerWindows::isOn(); },
                                                 .write = [](bool on) { ExplorerWindows::set(on, true); }});
    core.switches.provide(Fix::foldersFirst, {.read = [] { return FoldersFirst::isOn(); },
                                              .write = [](bool on) { FoldersFirst::set(on); }});
    // Both interfaces are private bases, so only code inside this class can pass the object as one
    // of them. From here switch changes arrive in fixSwitched, and the status menu can call
    // contribute and perform.
    core.switches.addListener(*this);
    core.statusMenu.addContributor(*this);
    core.dispatcher.setAddressBar(&addressBar);
    core.dispatcher.finderKeys().copyPathStarted = [this] { copyPath.started(); };
    // The self-test's input lock sees every event before any fix.
    core.dispatcher.setInputGate(&selfTest.inputLock());
    core.dispatcher.addPanel(switcher);
    placement.plugInto(core);
    // Asked before placement's watchers, which may take a press away from every application.
    core.dispatcher.addPointerWatcherFirst(addressBar);
    core.dispatcher.addPointerWatcher(dockNewWindow);
    core.dispatcher.addPointerWatcher(dockPreviews);
    core.dispatcher.addPointerWatcher(keepOnTop);
    core.dispatcher.dockDigits().openDockApp = [this](int index) { dockPreviews.openDockApp(index); };
    // Keep on top counts each pin itself.
    core.shortcuts.provide(ShortcutAction::keepOnTop,
                           {.run = [this] { keepOnTop.toggleFrontWindow(); }, .countsItself = true});

    // The New menu counts its use when it has made a document.
    core.shortcuts.provide(ShortcutAction::newItem,
                           {.run = [this] { newItem.showMenuForFinder(); }, .countsItself = true});
    // The task manager counts each opening itself: its window's, or Activity Monitor's when the
    // user chose that instead.
    core.shortcuts.provide(ShortcutAction::taskManager,
                           {.run = [this] { taskManager.openFromShortcut(); }, .countsItself = true});

    // The settings window's own pages reach the other subsystems through these.
    settings.connect({.onboarding = &onboardingSettings,
                      .desktop = &desktopArrange,
                      .taskManager = &taskManager.settings(),
                      .placement = &placementSettings,
                      .switcher = &switcherSettings,
                      .tapRunning = [this] { return core.taps.installed(); },
                      .uninstall = [this] { uninstall(); },
                      .restylePins = [this] { keepOnTop.styleChanged(); }});

    // The self-test's scripted tests and feature checks drive the subsystems built above.
    selfTest.setParts(scriptedTests(*this));
    // A journal's settings are back: the desktop order reads its remembered icons again and
    // starts or stops with its switch.
    selfTest.settingsBack = [this] {
        // The remembered icons are replaced only when the stored ones differ from those in use.
        // The refresh below runs either way, because the switch may have changed even when the
        // icons did not.
        if (auto known = DesktopArrange::loadKnown(core.defaults); known != desktopArrange.knownIcons())
            desktopArrange.rememberDesktop(std::move(known));
        desktopArrange.refresh();
    };
    addFeatureChecks(selfTest.featureChecks(), *this);
}

// Called while selfTestHooks is being initialised. The lambdas look things up when they are
// called, so each answer is the state at that moment, not the state at construction.
SelfTestHooks::Environment AppDelegate::selfTestEnvironment() {
    return {.tapInstalled = [this] { return core.taps.installed(); },
            .previewsPermitted = [] { return WindowPreviews::permitted(); },
            .previewsEnabled = [] { return WindowPreviews::enabled(); },
            .terminate = [this] { terminate(); }};
}

// Runs as the initialiser of hookRoutes, which is declared after every handler used here. The
// table keeps plain pointers to those members, so it must not outlive this object. The order of
// rows decides the order of registration within a batch; rows of different batches may be mixed
// freely.
std::vector<HookRoutes::Route> AppDelegate::hookTable() {
    using B = HookRoutes::Batch;
    HookHandler* self = &selfTestHooks;
    HookHandler* settingsOwn = &settingsHooks;
    HookHandler* review = &reviewHooks;
    HookHandler* welcomeOwn = &onboardingHooks;
    HookHandler* tasks = &taskManagerHooks;
    HookHandler* checks = &checkHooks;
    return {
        {"selftest", B::afterStatusMenu, self},
        {"selftestpart", B::afterStatusMenu, self},
        {"updatedpreview", B::afterStatusMenu, self},
        {"status", B::afterLoginItem, self},
        {"relaunch", B::afterLoginItem, self},
        {"welcomesnapshot", B::afterLoginItem, welcomeOwn},
        {"appearancecheck", B::afterLoginItem, settingsOwn},
        {"reviewsnapshot", B::afterLoginItem, review},
        {"reviewsendcheck", B::afterLoginItem, review},
        {"newssendcheck", B::afterLoginItem, welcomeOwn},
        {"reviewnote", B::afterLoginItem, review},
        {"settingssnapshot", B::afterLoginItem, settingsOwn},
        {"keepontop", B::beforeTaps, checks},
        {"keepontopcheck", B::beforeTaps, checks},
        {"keepontopscroll", B::beforeTaps, checks},
        {"taskmanagersnapshot", B::beforeTaps, tasks},
        {"uiexplore", B::beforeTaps, &explorer},
        {"taskmanagersize", B::beforeTaps, tasks},
        {"tmpicture", B::beforeTaps, tasks},
        {"selftestesc", B::beforeTaps, self},
        {"featurecheck", B::beforeTaps, checks},
        {"previewcheck", B::beforeTaps, checks},
        {"windowlist", B::beforeTaps, checks},
        {"alttabcheck", B::beforeTaps, checks},
        {"whatsnewsnapshot", B::beforeTaps, self},
    };
}

// Called while newItem is being initialised, when later members such as selfTest do not exist yet.
// The lambdas therefore only capture this, and none of them may be called before construction has
// finished.
NewItemServices AppDelegate::newItemServices() {
    return {.isOn = [this] { return core.switches.isOn(Fix::newItem); },
            // Read from the registration's queue too, so from the preferences, which any thread
            // may read.
            .isSwitchedOn =
                [] {
                    const Fix fix = Fix::newItem;
                    // A missing preference is not the same as off: with nothing stored, a fix that
                    // is on by default reads as on, and only a stored false turns it off.
                    return mac::Preferences::standard().boolean(fix.rawValue()).value_or(fix.defaultOn());
                },
            .countUse = [this] { core.usage.add(Fix::newItem); },
            .showAlert =
                [this](const std::string& message, const std::string& information) {
                    // Asked before anything is shown: when the self-test holds the alert back, the
                    // application is not activated either, and no modal loop waits for an answer.
                    if (selfTest.holdsBackAlert(message, information))
                        return;
                    mac::RunningApplication::current().activate();
                    mac::Alert alert;
                    alert.messageText = message;
                    alert.informativeText = information;
                    alert.runModal();
                }};
}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    // The input lock goes before the core's taps do.
    core.dispatcher.setInputGate(nullptr);
    // Any of these may be null: the retry exists only if the taps failed to start at launch, the
    // pause timer only if a pause had an end then, and the permission check only if launching got
    // that far. They are stopped here because their callbacks run from the main loop, which does
    // not belong to this object.
    for (auto* timer : {&retryTimer, &pauseEndTimer_, &permissionCheckTimer_})
        if (*timer)
            (*timer)->invalidate();
}

// There are two early ways out, the silent uninstall and the move to Applications. After either
// one the status menu, the hooks, the taps and the timers have not been set up, so code that runs
// at termination must cope with a launch that stopped halfway.
void AppDelegate::applicationDidFinishLaunching() {
    // Crash capture comes first, so that whatever launching reads or does next is recorded.
    crashReports.start();
    const auto& arguments = mac::launchArguments();
    if (std::find(arguments.begin(), arguments.end(), "--uninstall") != arguments.end()) {
        // Crash capture is already running, so its offer is withheld before the silent uninstall
        // starts. The uninstaller finishes through the environment's end callback, which sets the
        // exit status.
        crashReports.withholdOffer();
        Uninstaller::runSilently(uninstallEnvironment());
        return;
    }
    // A self-test that a crash ended is put back before anything reads the settings.
    selfTest.restoreLeftover();
    explorer.restoreLeftover();

    SettingsCarryOver::run();
    // The counts carried over reach the store after the counter read it.
    core.usage.reload();
    // The switches and the excluded applications belong to the core, which was built before the
    // leftovers were restored and the settings carried over. They are read afresh here, ahead of
    // the steps below that depend on them.
    core.switches.reload();
    core.excludedApps.refresh();
    AppAppearance::apply();
    installMainMenu();
    // A true answer ends the launch at this point, with the main menu installed but no status
    // menu, hooks or taps.
    if (MoveToApplications::offerIfNeeded([this] { terminate(); }))
        return;
    statusItem.setUpIcon();

    auto& local = mac::NotificationCenter::defaultCenter();
    // What counts is whether the pointer can still be locked, not the value of the bool. alive_ is
    // the last member declared and so the first destroyed, which means it has expired before any
    // other member is torn down.
    std::weak_ptr<bool> alive = alive_;
    observers_.push_back(local.addObserver(std::string(UpdateBadge::changed), [this, alive](const auto&) {
        if (alive.lock())
            statusItem.showUpdateBadge(updateBadge.version());
        settings.refreshIfShowing(SettingsController::Section::update);
    }));
    observers_.push_back(local.addObserver(std::string(Pause::changedNotice), [this, alive](const auto&) {
        if (alive.lock())
            pauseChanged();
    }));
    desktopArrange.refresh();
    // The anchor is set before the prompt starts, and only if the status item has a button. It is
    // a weak pointer, so the prompt does not keep the button alive.
    if (auto* button = statusItem.button())
        reviewPrompt.setAnchor(button->weak_from_this());
    reviewPrompt.start();
    reviewSender.startRetrying();
    statusItem.setDimmed(Pause::isPaused());
    if (auto end = Pause::until()) {
        // The extra second makes the timer fire after the pause has ended, not right at its end.
        // With 60 seconds of pause left the wait is 61.
        double wait = (*end - mac::mainLoop().now()) + 1.0;
        pauseEndTimer_ = mac::mainLoop().scheduleTimer(wait, false, [](mac::Timer&) { Pause::changed(); });
    }
    statusMenu = std::make_shared<mac::Menu>();
    // The menu is created empty and filled each time it asks for an update, so a change of state
    // elsewhere needs no call to rebuild it.
    statusMenu->delegate().needsUpdate = [this, alive](mac::Menu& menu) {
        if (alive.lock())
            menuNeedsUpdate(menu);
    };
    statusItem.item().setMenu(statusMenu);

    hookRoutes.registerBatch(HookRoutes::Batch::afterStatusMenu, core.hooks);
    SettingsCarryOver::enableStartAtLoginFirstTime();
    hookRoutes.registerBatch(HookRoutes::Batch::afterLoginItem, core.hooks);

    // Set before the guide can appear, so that a permission granted while it is showing finds its
    // handler.
    welcome.onPermissionGranted = [this, alive] {
        if (alive.lock())
            permissionGranted();
    };
    welcome.showIfNeeded();
    // The argument is worked out before the call, so it tells whether a version had been recorded
    // before this check began.
    whatsNew.checkAfterUpdate(mac::Preferences::standard().contains("lastRunVersion"));
    updater.controller();
    updater.checkOnLaunch();
    switcher.start();
    core.clipboardHistory.start();
    newItem.start();
    // The three conditions are tested when the timer fires, six seconds from here, so a guide
    // finished in the meantime counts. The timer fires once; if a condition fails then, it does
    // not ask again.
    permissionCheckTimer_ = mac::mainLoop().scheduleTimer(6.0, false, [this, alive](mac::Timer&) {
        if (alive.lock() && mac::Accessibility::isProcessTrusted() && WelcomeController::hasFinished())
            previews.checkPermission();
    });
    hookRoutes.registerBatch(HookRoutes::Batch::beforeTaps, core.hooks);

    // The taps start only after the subsystems they feed have been set up. If they cannot start, a
    // repeating timer tries every two seconds until one attempt succeeds: when starting becomes
    // possible after five seconds, the tick at six installs them. permissionGranted can get there
    // sooner.
    if (!core.taps.start()) {
        retryTimer = mac::mainLoop().scheduleTimer(2.0, true, [this, alive](mac::Timer& timer) {
            if (!alive.lock())
                return;
            if (core.taps.start())
                timer.invalidate();
        });
    }
}

// Shared by the silent uninstall at launch and the one asked for in the settings window. Both
// callbacks do nothing once this object is gone.
Uninstaller::Environment AppDelegate::uninstallEnvironment() {
    std::weak_ptr<bool> alive = alive_;
    return {.disableTaps =
                [this, alive] {
                    if (!alive.lock())
                        return;
                    // The retry has to stop before the taps are disabled, or its next tick could
                    // start them again in the middle of the uninstall.
                    if (retryTimer)
                        retryTimer->invalidate();
                    // Either tap may be null, for instance when the uninstall runs at launch
                    // before the taps were started.
                    for (mac::EventTap* tap : {core.taps.active(), core.taps.listening()})
                        if (tap)
                            tap->setEnabled(false);
                },
            .end =
                [this, alive](int status) {
                    if (!alive.lock())
                        return;
                    // Stored before the end is asked for, so that exitStatus already gives the
                    // uninstaller's result when run returns.
                    exitStatus_ = status;
                    terminate();
                }};
}

void AppDelegate::uninstall() {
    Uninstaller::run(uninstallEnvironment());
}

void AppDelegate::permissionGranted() {
    if (core.taps.installed())
        return;
    // Starting is tried first, whether or not a retry is waiting. If it fails, the retry timer is
    // left running and goes on trying.
    if (core.taps.start() && retryTimer)
        retryTimer->invalidate();
}

bool AppDelegate::applicationShouldHandleReopen() {
    settings.showForReopen();
    return false;
}

void AppDelegate::applicationWillTerminate() {
    // A quit in the middle of a self-test puts back what the run changed first.
    selfTest.restoreBeforeExit();
    // The steps from here on may still write preferences, so the flush of preferences must stay
    // last; a write added after it might not be stored before the process ends.
    core.usage.save();
    core.usage.flush();
    updater.controller().applicationWillTerminate();
    feedback.saveDraft();
    // Every preference write asked for, the usage counts too, is with the system before the
    // process ends.
    mac::Preferences::flush();
}

// Saves nothing itself. After a return, terminateRequested tells a request to quit, which leaves
// it true, from time simply running out.
void AppDelegate::run(double seconds) {
    mac::mainLoop().runUntil([this] { return terminateRequested_; }, seconds);
}

// The pause is tested beside the switch, so pausing stops the desktop order without changing what
// the user chose. pauseChanged calls refresh for this reason, since a pause does not pass through
// fixSwitched.
DesktopArrange::Environment AppDelegate::desktopEnvironment() {
    return {core.defaults, mac::mainLoop(),
            [this] { return core.switches.isSwitchedOn(Fix::desktopTopLeft) && !Pause::isPaused(); },
            [this] { core.usage.add(Fix::desktopTopLeft); }};
}

// Runs when a pause begins and also when it ends, so each step reads the current state instead of
// assuming one direction.
void AppDelegate::pauseChanged() {
    statusItem.setDimmed(Pause::isPaused());
    desktopArrange.refresh();
    // An offer made before the pause is no longer Corvalen's to make.
    if (Pause::isPaused())
        placement.snapAssist.cancel();
}

void AppDelegate::installMainMenu() {
    auto main = std::make_shared<mac::Menu>();
    // macOS takes the first item as the application menu. This empty one holds that place, which
    // File would otherwise fill.
    main->addItem("").setSubmenu(std::make_shared<mac::Menu>());
    // The standard window keys act on the key window of Corvalen's own: ⌘W closes it, ⌘M sends
    // it to the Dock.
    auto windowItem = [](const char* title, mac::StandardAction action, const char* key) {
        auto item = std::make_shared<mac::MenuItem>(title, nullptr, key);
        item->setStandardAction(action);
        return item;
    };
    auto file = std::make_shared<mac::Menu>("File");
    file->addItem(windowItem("Close Window", mac::StandardAction::performClose, "w"));
    main->addItem("File").setSubmenu(file);
    auto edit = std::make_shared<mac::Menu>("Edit");
    struct EditItem {
        const char* title;
        mac::StandardAction action;
        const char* key;
    };
    // An upper-case key includes Shift, so "z" is ⌘Z for Undo and "Z" is ⇧⌘Z for Redo. The entries
    // are in two tables so that the separator falls between them.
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
    auto window = std::make_shared<mac::Menu>("Window");
    window->addItem(windowItem("Minimize", mac::StandardAction::performMiniaturize, "m"));
    main->addItem("Window").setSubmenu(window);
    mac::Menu::setMainMenu(main);
}

// The state is gathered anew on every call and turned into entries, and each entry's choice is
// sent to perform. The handler checks alive_ because the menu is shared and can outlast this
// object.
void AppDelegate::menuNeedsUpdate(mac::Menu& menu) {
    std::weak_ptr<bool> alive = alive_;
    StatusMenu::fill(menu, StatusMenu::build(core.statusMenu.state()), [this, alive](const MenuEntry& entry) {
        if (alive.lock())
            perform(entry);
    });
}

void AppDelegate::perform(const MenuEntry& entry) {
    // Quit is dealt with here because it ends this object's run. Everything else goes through the
    // core, which can hand an action back to the overload below that takes only a MenuAction.
    if (entry.action == MenuAction::terminate) {
        terminate();
        return;
    }
    core.statusMenu.perform(entry.action, entry.representedObject);
}

void AppDelegate::contribute(StatusMenuState& state) {
    state.updateVersion = updateBadge.version();
    // The switch is asked first, so no front window is looked for while the fix is off.
    state.keepOnTopOffered = core.switches.isOn(Fix::keepOnTop) && KeepOnTop::hasFrontWindow();
    state.frontPinned = keepOnTop.frontIsPinned();
}

// The result says whether the action was handled here. Actions not listed give false, terminate
// among them, since the entry's own perform has already dealt with it.
bool AppDelegate::perform(MenuAction action) {
    switch (action) {
        case MenuAction::openUpdate:
            updateBadge.open();
            return true;
        case MenuAction::showAbout:
            about.show();
            return true;
        case MenuAction::whatsNew:
            whatsNew.show();
            return true;
        case MenuAction::showPermissionGuide:
            welcome.show(WelcomeController::Page::permission);
            return true;
        case MenuAction::showSettings:
            settings.show();
            return true;
        case MenuAction::showTaskManager:
            taskManager.show();
            return true;
        case MenuAction::showHelp:
            settings.show(SettingsController::Section::help);
            return true;
        case MenuAction::sendFeedback:
            settings.show(SettingsController::Section::feedback);
            return true;
        case MenuAction::leaveReview:
            review.show();
            return true;
        case MenuAction::keepFrontOnTop:
            keepOnTop.toggleFrontWindow();
            return true;
        case MenuAction::showWelcome:
            // Permission is checked at the moment of the click: without it the guide opens on the
            // permission page instead of its welcome page.
            welcome.show(mac::Accessibility::isProcessTrusted() ? WelcomeController::Page::welcome
                                                                : WelcomeController::Page::permission);
            return true;
        case MenuAction::checkForUpdates:
            updater.checkNow();
            return true;
        default:
            return false;
    }
}

// Only fixes that need work at the moment of switching are listed; for the rest nothing is done
// here.
void AppDelegate::fixSwitched(Fix fix, bool on) {
    switch (fix) {
        case Fix::keepOnTop:
            // Windows pinned earlier would otherwise stay pinned with the fix off. Switching on
            // needs no step, as pins are made one at a time by the user.
            if (!on)
                keepOnTop.unpinAll();
            break;
        case Fix::snapAssist:
            // The offer pending or showing goes with the switch.
            if (!on)
                placement.snapAssist.cancel();
            break;
        // The new value is not looked at, because the registration is synced for both directions
        // and can read the stored switch through isSwitchedOn.
        case Fix::newItem:
            // Registering the Finder extension is slow; it runs off the main thread.
            newItem.registration().syncSoon();
            break;
        case Fix::desktopTopLeft:
            // Only a real switching on calls switchedOn. Launching and the end of a pause call
            // refresh alone, so the two cases stay distinct for the desktop order.
            if (on)
                desktopArrange.switchedOn();
            else
                desktopArrange.refresh();
            break;
        default:
            break;
    }
}

}  // namespace cv
