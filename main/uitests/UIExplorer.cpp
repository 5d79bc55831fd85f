/*
 * Drives the application through its own windows, panels, alerts and menus, and hands each to
 * checks_ for checking and a picture. One coroutine, run(), calls the passes in turn: first in the
 * appearance in force, with controls tried and windows resized, then a lighter round in the other
 * appearance. A repeating timer works beside it and dismisses modal alerts, which would otherwise
 * block the coroutine. Both sides share step_, pictureSuffix_ and alertNotes_, so these must be
 * set before anything is opened. The journal must begin before the first pass and be restored
 * after the last.
 */
#include "main/uitests/UIExplorer.h"

#include <deque>
#include <set>

#include "main/finder/NewItem.h"
#include "main/onboarding/CrashReports.h"
#include "main/onboarding/MoveToApplications.h"
#include "main/onboarding/NewsEmails.h"
#include "main/onboarding/Uninstaller.h"
#include "main/placement/DragSnap.h"
#include "main/placement/SnapAssist.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/InputLock.h"
#include "main/selftest/RunningApp.h"
#include "main/windows/WindowList.h"
#include "platform/Bundle.h"
#include "platform/FileLocations.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

// Both taskManagerPages and looksPass walk this table, so a page without a row here is opened by
// neither. The text goes into the log names and, through slug, into the picture names.
constexpr std::pair<TaskPage, const char*> taskPages[] = {
    {TaskPage::processes, "processes"},
    {TaskPage::performance, "performance"},
    {TaskPage::startup, "startup"},
    {TaskPage::settings, "settings"},
};

const char* boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// Members are built in the order the header declares them, not the order written here. log_,
// checks_, step_ and alertNotes_ must stay declared above controls_, which is handed them while it
// is being built.
UIExplorer::UIExplorer(RunningApp& app)
    : app_(app),
      checks_(log_, mac::FileLocations::logs() / "Corvalen-explore"),
      controls_({log_, checks_, step_, alertNotes_, [] { return visibleWindows(); }}),
      journal_(app) {}

// The timer's callback captures this, so it must not fire once the explorer is gone.
UIExplorer::~UIExplorer() {
    if (watchdog_)
        watchdog_->invalidate();
}

void UIExplorer::handleHook(std::string_view, const mac::DistributedNotification&) {
    start();
}

bool UIExplorer::running() const {
    return !task_.done();
}

// The running() test comes first because assigning task_ replaces the task it holds, which must
// not happen halfway through a run with settings changed and the exploring flag set.
bool UIExplorer::start() {
    if (running())
        return false;
    task_ = run();
    task_.start();
    return true;
}

// The pointers are borrowed, so a caller that waits while using a window keeps it alive with
// shared_from_this. Panels and menus without a title bar are left out here; panels() and menus()
// find theirs in other ways.
std::vector<mac::Window*> UIExplorer::visibleWindows() {
    std::vector<mac::Window*> out;
    for (const auto& window : mac::AppWindows::all())
        if (window->isVisible() && window->hasStyle(mac::StyleMask::titled))
            out.push_back(window.get());
    return out;
}

// A window counts as new when it is missing from the set taken before the opener runs, so that set
// has to be filled first. When a page changes inside a window that is already open, nothing is new
// and the key window is the answer. The result is null only when there is no key window and no
// visible titled window either, so callers must test it. The result reference has to stay valid
// across the wait.
MainTask UIExplorer::open(std::function<void()> opener, mac::Window*& result) {
    std::set<mac::Window*> before;
    for (mac::Window* window : visibleWindows())
        before.insert(window);
    opener();
    co_await sleepFor(0.8);
    const auto after = visibleWindows();
    result = nullptr;
    for (mac::Window* window : after)
        if (!before.count(window)) {
            result = window;
            co_return;
        }
    if ((result = mac::AppWindows::keyWindow()))
        co_return;
    if (!after.empty())
        result = after.back();
}

// Has to run before anything that can raise an alert, because alerts() blocks until this timer
// ends the modal loop. An earlier timer is cancelled first, so that two never work on the same
// alert. The timer repeats every half second until run() or the destructor invalidates it.
void UIExplorer::startWatchdog() {
    if (watchdog_)
        watchdog_->invalidate();
    // In every mode, the modal-panel mode of a running alert among them.
    watchdog_ = mac::mainLoop().scheduleTimer(
        0.5, true, [this](mac::Timer&) { watchdogFired(); }, mac::RunLoopMode::common);
}

// Does nothing unless a modal window is up. Otherwise it gathers the window's texts, adds a note
// for alerts() and reportAlerts, checks the alert if it is new, and dismisses it.
void UIExplorer::watchdogFired() {
    mac::Window* modal = mac::AppWindows::modalWindow();
    if (!modal)
        return;
    std::vector<std::string> texts;
    std::vector<mac::View*> stack;
    if (modal->contentView())
        stack.push_back(modal->contentView());
    // Walks the view tree with a stack instead of recursion. The view pushed last is taken first:
    // with subviews A and B, B and everything below it are read before A. That order decides which
    // two texts form the note.
    while (!stack.empty()) {
        mac::View* view = stack.back();
        stack.pop_back();
        if (auto* field = dynamic_cast<mac::TextField*>(view); field && !field->stringValue().empty())
            texts.push_back(field->stringValue());
        for (const auto& sub : view->subviews())
            stack.push_back(sub.get());
    }
    // At most two texts are used, and the note stays empty when the alert has no text field with
    // content. An empty note is still added, so the alert is still counted.
    std::string note = texts.empty() ? "" : texts[0];
    if (texts.size() > 1)
        note += " / " + texts[1];
    // One line in the log: the paragraphs of a text run on.
    std::string flat;
    // A run of line breaks becomes one space, and leading breaks vanish: "A\n\nB" gives "A", then
    // "A " at the first break, nothing at the second, and ends as "A B".
    for (char c : note)
        if (c != '\n')
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    note = flat;
    // Added at every dismissal, before the test for alerts already seen, because alerts() takes a
    // longer list as proof that an alert came up. A repeated alert skips only the checks and the
    // picture below.
    alertNotes_.push_back(note);
    // Checked and pictured as a person sees it before it goes, once for each appearance.
    if (seenAlerts_.insert(pictureSuffix_ + note).second) {
        const std::string name = step_ + " › alert";
        const std::string pictureName =
            "alert-" + WindowChecks::slug(alertPicture_.value_or(WindowChecks::firstCharacters(note, 40))) +
            pictureSuffix_;
        checks_.checkText(*modal, name);
        checks_.checkLook(*modal, name, false);
        checks_.picture(*modal, pictureName);
    }
    // abortModal suits a timer callback, which runs outside the handling of an event. It ends the
    // modal loop, so the runModal call that raised the alert can return; orderOut then takes the
    // window off the screen. Both come after the checks, which need the alert still showing.
    mac::AppWindows::abortModal();
    modal->orderOut();
}

// Loops over the copy that visibleWindows returns, so the application's own window list may change
// as windows close.
void UIExplorer::closeVisibleWindows() {
    for (mac::Window* window : visibleWindows())
        window->close();
}

// Used by tableWindows and again by looksPass, so an opener must work more than once in a run. The
// openers capture this and must not outlive the explorer. The third value marks a page whose
// layout is passed to recordPage.
std::vector<UIExplorer::TableWindow> UIExplorer::windowTable() {
    using Page = WelcomeController::Page;
    return {
        {"About", [this] { app_.about.show(); }},
        {"What's New", [this] { app_.whatsNew.show(); }},
        {"Welcome › welcome", [this] { app_.welcome.show(Page::welcome); }, true},
        {"Welcome › permission", [this] { app_.welcome.show(Page::permission); }, true},
        {"Welcome › try it", [this] { app_.welcome.show(Page::tryIt); }, true},
        {"Welcome › done", [this] { app_.welcome.show(Page::done); }, true},
        {"Review form", [this] { app_.review.show(); }},
        {"Updated",
         [this] {
             const std::string current = WhatsNewController::currentVersion();
             app_.updatedWindow.show(
                 WhatsNewController::releasesSince(std::nullopt, current, WhatsNewController::releases()),
                 current);
         }},
        // The update window's stages, in the order an update runs through them, on a window of the
        // explorer's own: the updater itself is never started.
        {"Software Update › checking", [this] { updateWindow_.showChecking([] {}); }},
        {"Software Update › up to date",
         [this] { updateWindow_.showUpToDate(WhatsNewController::currentVersion()); }},
        {"Software Update › offer",
         [this] {
             // The version and the notes are samples, and both callbacks are empty, so pressing
             // the buttons of this window in pressRoleControls sets no update going.
             updateWindow_.showOffer(
                 "9.9", WhatsNewController::currentVersion(),
                 {"Snap Assist: pick the other window after a snap", "Alt-Tab: type to search",
                  "Fewer wake-ups while idle"},
                 [] {}, [] {});
         }},
        {"Software Update › downloading",
         [this] {
             // The downloading stage has to be showing before progress is set; 40 of 100 then
             // pictures it part-way.
             updateWindow_.showDownloading([] {});
             updateWindow_.setProgress(40, 100);
         }},
        {"Software Update › ready", [this] { updateWindow_.showReady("9.9", [] {}); }},
        {"Software Update › error",
         [this] {
             updateWindow_.showError(
                 "Corvalen couldn't reach the update server. Check your connection and try again.");
         }},
    };
}

// Each row blocks until its alert is gone, so these may run only while the watchdog timer is
// active. The answers from runModal are dropped here, so no row acts on what the alert returned.
std::vector<UIExplorer::TableAlert> UIExplorer::alertTable() {
    return {
        {"Crash report offer", [] { CrashReports::offer().runModal(); }},
        {"Move to Applications", [] { MoveToApplications::offer().runModal(); }},
        {"Uninstall", [] { Uninstaller::confirmation().runModal(); }},
        {"Window previews need Screen Recording", [] { WindowPreviews::permissionAlert().runModal(); }},
        {"Keep on top needs Screen Recording", [] { KeepOnTop::permissionAlert().runModal(); }},
        {"Newsletter sign-up", [] { NewsEmails::askForEmail("Email me what's new", std::nullopt); }},
    };
}

// Each row pairs an opener with a closer that undoes it. panels() calls the closer even when the
// opener gave no window, so a closer has to cope with a panel that never appeared. The rows hold
// references into app_, which must outlive them.
std::vector<UIExplorer::TablePanel> UIExplorer::panelTable() {
    WindowSwitcher& switcher = app_.switcher;
    CopiedNote& note = app_.copyPath.note();
    ClipboardHistory& clips = app_.core.clipboardHistory;
    SnapAssist& assist = app_.placement.snapAssist;
    ProgressPanel& progress = app_.selfTest.panel();
    SelfTestState& selfTest = app_.core.selfTest;
    // The user's clips wait aside while the panel shows a few of the explorer's own.
    auto keptClips = std::make_shared<std::deque<std::string>>();
    // Shared pointers let an opener pass the old value to its closer, since both are separate
    // closures that outlive this function. The two clipboard rows share this one, which works
    // because panels() closes one row before it opens the next.
    auto keptOn = std::make_shared<bool>(false);
    auto keptPictures = std::make_shared<bool>(false);
    // The self-test panel part-way through a run, shown without running a test.
    auto midRun = [&progress] {
        // Gives 30 passes and one failure, so the rows built on it show both kinds of result.
        progress.show(120, 20);
        progress.step("Finder test");
        for (int i = 0; i < 30; ++i)
            progress.record("PASS", "");
        progress.record("FAIL", "Copy path");
    };
    auto closeProgress = [&progress] { progress.close(); };
    NewItem& newItem = app_.newItem;
    DockPreviews& dock = app_.dockPreviews;
    ReviewPrompt& prompt = app_.reviewPrompt;
    return {
        // With the windows' pictures for the while, as most people see it.
        {"Dock preview",
         [&dock, keptPictures]() -> mac::Window* {
             *keptPictures = WindowPreviews::enabled();
             // The old setting is read just before this line; the other way round, the closer
             // would put back true whatever the user had chosen.
             WindowPreviews::setEnabled(true);
             return dock.showForChecks();
         },
         [&dock, keptPictures] {
             dock.hide();
             WindowPreviews::setEnabled(*keptPictures);
         }},
        {"Review prompt",
         [&prompt]() -> mac::Window* {
             prompt.show(false);
             return prompt.window();
         },
         [&prompt] { prompt.close(); }},
        {"Switcher",
         [&switcher]() -> mac::Window* {
             switcher.openForChecks(WindowList::current(switcher.appOrder()), true);
             return switcher.panel().window();
         },
         [&switcher] { switcher.close(false); }},
        {"Copy-path note",
         [&note]() -> mac::Window* {
             note.show("Copied the path");
             return note.panel();
         },
         [&note] {
             if (note.panel())
                 note.panel()->orderOut();
         }},
        // The history as it lists clips, its switch on for the while; then as it offers to turn
        // itself on.
        {"Clipboard history",
         [&clips, &switches = app_.core.switches, keptClips, keptOn]() -> mac::Window* {
             *keptClips = clips.items();
             *keptOn = switches.isSwitchedOn(Fix::clipboardHistory);
             // The switch is touched only if it was off, and the closer turns it off under the
             // same condition, so a user who had it on sees no change to it.
             if (!*keptOn)
                 switches.setOn(Fix::clipboardHistory, true);
             // Must follow the copy into keptClips above, or the user's own clips would be lost to
             // these samples.
             clips.putBack({"Bread\nCoffee\nApples", "https://example.com/a/page/with/a/rather/long/address",
                            "Meeting at 3"});
             if (!clips.isOpen())
                 clips.open();
             return clips.panel();
         },
         [&clips, &switches = app_.core.switches, keptClips, keptOn] {
             clips.close();
             clips.putBack(*keptClips);
             if (!*keptOn)
                 switches.setOn(Fix::clipboardHistory, false);
         }},
        {"Clipboard history › off",
         [&clips, &switches = app_.core.switches, keptOn]() -> mac::Window* {
             *keptOn = switches.isSwitchedOn(Fix::clipboardHistory);
             // The reverse of the row before: the switch goes off only if it was on, and the
             // closer turns it on again only then.
             if (*keptOn)
                 switches.setOn(Fix::clipboardHistory, false);
             if (!clips.isOpen())
                 clips.open();
             return clips.panel();
         },
         [&clips, &switches = app_.core.switches, keptOn] {
             clips.close();
             if (*keptOn)
                 switches.setOn(Fix::clipboardHistory, true);
         }},
        {"Snap Assist",
         [&assist]() -> mac::Window* {
             const auto screens = mac::Screens::all();
             // With no screen there is no area to show the panel in; the null makes panels() log a
             // failure and go on to the next row.
             if (screens.empty())
                 return nullptr;
             assist.showForChecks(DragSnap::area(screens.front()));
             return assist.panel();
         },
         [&assist] { assist.hide(); }},
        {"New menu",
         [&newItem]() -> mac::Window* {
             // As ⌃⌥N in Finder opens it: for the front Finder window's folder, or the desktop.
             newItem.showMenuForFinder();
             // showMenuForFinder is not asked for a window here, so the menu is looked up by its
             // window level and title. If the title changes, this row reports that no panel
             // opened.
             for (const auto& window : mac::AppWindows::all())
                 if (window->isVisible() && window->level() == mac::WindowLevel::popUpMenu &&
                     window->title() == "New")
                     return window.get();
             return nullptr;
         },
         [] {
             if (mac::Menu* menu = mac::Menu::openMenu())
                 menu->cancelTracking();
         }},
        {"Self-test panel › countdown",
         [&progress]() -> mac::Window* {
             progress.show(120, 20);
             progress.showCountdown(3);
             return progress.window();
         },
         closeProgress},
        {"Self-test panel › running",
         [&progress, midRun]() -> mac::Window* {
             midRun();
             return progress.window();
         },
         closeProgress},
        {"Self-test panel › stopping",
         [&progress, midRun]() -> mac::Window* {
             midRun();
             progress.inputNote(InputLock::stopNote);
             return progress.window();
         },
         closeProgress},
        {"Self-test panel › stopped",
         [&progress, &selfTest, midRun]() -> mac::Window* {
             midRun();
             // The summary of a stopped run; the flag is put back before anything else runs.
             const bool wasStopped = selfTest.stopped;
             selfTest.stopped = true;
             progress.finish(false);
             selfTest.stopped = wasStopped;
             return progress.window();
         },
         closeProgress},
        {"Self-test panel › finished, all passed",
         [&progress]() -> mac::Window* {
             progress.show(120, 20);
             progress.step("Finder test");
             for (int i = 0; i < 120; ++i)
                 progress.record("PASS", "");
             progress.finish(false);
             return progress.window();
         },
         closeProgress},
        {"Self-test panel › finished with failures",
         [&progress, midRun]() -> mac::Window* {
             midRun();
             // Together with midRun this makes 37 results: 30 passes and 1 + 6 = 7 failures.
             for (const char* name : {"Alt-Tab test", "Keep-on-top test", "Task-manager test",
                                      "Wheel-volume test", "Desktop-arrange test", "New-item test"})
                 progress.record("FAIL", name);
             progress.finish(false);
             return progress.window();
         },
         closeProgress},
    };
}

// Panels may lack a title bar, which open() depends on, so each row's opener returns its window
// directly. The wait of 0.8 seconds is the same as in open().
MainTask UIExplorer::panels() {
    for (const auto& row : panelTable()) {
        step_ = row.name;
        mac::Window* window = row.open();
        co_await sleepFor(0.8);
        if (!window || !window->isVisible()) {
            log_.fail(row.name, "no panel opened");
            // Runs on failure too, because the opener may already have turned a switch or swapped
            // the clips before it came back without a visible window.
            row.close();
            continue;
        }
        auto keep = window->shared_from_this();
        checks_.checkText(*window, row.name);
        checks_.checkLook(*window, row.name);
        checks_.picture(*window, WindowChecks::slug(row.name) + pictureSuffix_);
        row.close();
    }
}

// An ordinary function, not a coroutine: each row holds the main thread in a modal loop, and the
// watchdog works from inside that loop.
void UIExplorer::alerts() {
    for (const auto& row : alertTable()) {
        step_ = row.name;
        alertPicture_ = row.name;
        // The watchdog adds one note for each alert it dismisses, so an unchanged count after the
        // row means that it never met one.
        const size_t before = alertNotes_.size();
        // Runs modally until the watchdog has checked, pictured and dismissed it.
        row.run();
        // Cleared at once, so that alerts raised later by other steps are named by their own text
        // and not by this row.
        alertPicture_.reset();
        if (alertNotes_.size() == before)
            log_.fail(row.name, "no alert appeared");
        controls_.reportAlerts();
    }
}

namespace {

// The open menu windows, in window-list order.
std::vector<mac::Window*> menuWindows() {
    std::vector<mac::Window*> out;
    for (const auto& window : mac::AppWindows::all())
        if (window->isVisible() && window->level() == mac::WindowLevel::popUpMenu)
            out.push_back(window.get());
    return out;
}

}  // namespace

// Opens the status menu once to check it and to list its submenus, then opens it afresh for each
// submenu. Only the titles are kept between openings, since the item pointers belong to a menu
// that has been dismissed.
MainTask UIExplorer::menus() {
    auto open = [this]() -> mac::Menu* {
        if (mac::StatusBarButton* button = app_.statusItem.button())
            button->accessibilityPerformPress();
        return mac::Menu::openMenu();
    };
    auto look = [this](mac::Window& window, const std::string& name) {
        checks_.checkText(window, name);
        checks_.checkLook(window, name);
        checks_.picture(window, WindowChecks::slug(name) + pictureSuffix_);
    };
    step_ = "Status menu";
    mac::Menu* menu = open();
    co_await sleepFor(0.3);
    auto shown = menuWindows();
    if (!menu || shown.empty()) {
        log_.fail(step_, "the menu didn't open");
        if (menu)
            menu->cancelTracking();
        co_return;
    }
    look(*shown.back(), step_);
    std::vector<std::string> submenus;
    // Hidden items are passed over, as they have no row on screen to press.
    for (const auto& item : menu->items())
        if (item->submenu() && !item->isHidden())
            submenus.push_back(item->title());
    menu->cancelTracking();
    for (const std::string& title : submenus) {
        step_ = "Status menu › " + title;
        menu = open();
        co_await sleepFor(0.3);
        // Taken before the row is pressed, to serve as the "before" list. If it holds only the
        // menu and the later list holds the menu and one more window, that extra window is the
        // submenu.
        auto rows = menuWindows();
        mac::View* row = nullptr;
        if (!rows.empty())
            for (mac::View* view : WindowChecks::allViews(rows.back()->contentView()))
                if (view->accessibilityRole() == "AXMenuItem" && view->accessibilityLabel() == title)
                    row = view;
        if (row)
            row->accessibilityPerformPress();
        co_await sleepFor(0.3);
        mac::Window* submenu = nullptr;
        for (mac::Window* window : menuWindows())
            if (std::find(rows.begin(), rows.end(), window) == rows.end())
                submenu = window;
        if (!row || !submenu)
            log_.fail(step_, "the submenu didn't open");
        else
            look(*submenu, step_);
        // Reached after success and failure alike, so the next round starts without a menu left
        // open.
        if (mac::Menu* still = mac::Menu::openMenu())
            still->cancelTracking();
    }
}

void UIExplorer::writeHeader() {
    // A version that is missing or empty is logged as "?", so the header line keeps its shape.
    const auto version = mac::Bundle::main().shortVersion();
    log_.log("Corvalen explorer, " + DetailText::date(mac::mainLoop().now()) + " · " +
             (version && !version->empty() ? *version : std::string("?")));
    std::string screens;
    for (const auto& screen : mac::Screens::all())
        screens += (screens.empty() ? "" : ", ") + mac::rectText(screen.visibleFrame);
    log_.log("Screens: " + screens);
}

void UIExplorer::resetPictureFolder() {
    const fs::path folder = checks_.pictureFolder();
    // The error_code overloads report a failure here instead of throwing. symlink_status describes
    // the link itself, where status would describe its target and hide the link from the test
    // below. A plain file in the folder's place is removed too, since create_directories could not
    // make a folder over it.
    std::error_code ec;
    // A link in the folder's place goes as a link; what it points at stays untouched.
    const auto status = fs::symlink_status(folder, ec);
    if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status)))
        fs::remove(folder, ec);
    else if (fs::exists(status))
        fs::remove_all(folder, ec);  // never follows links inside
    fs::create_directories(folder, ec);
}

MainTask UIExplorer::run() {
    SelfTestState& guard = app_.core.selfTest;
    alertNotes_.clear();
    seenAlerts_.clear();
    log_.clear();
    if (guard.running) {
        // One diagnostics run at a time: the self-test owns the screen now.
        writeHeader();
        log_.info("not run: the self-test is running");
        // Each way out of run() ends the log with a DONE line, so whoever reads the log can tell
        // that the run is over. Here the count is a plain zero, because nothing was explored.
        log_.log("DONE · 0 problem(s)");
        co_return;
    }
    // Set only after the self-test was found not to be running. Each return below this line has to
    // clear it again, or the application would go on counting as being explored.
    guard.exploring = true;
    resetPictureFolder();
    const bool journalled = journal_.begin();
    writeHeader();
    if (!journalled) {
        // Nothing is changed that could not be put back.
        log_.fail("Settings", "can't keep a restore journal; nothing was explored");
        log_.log("DONE · " + std::to_string(log_.problems()) + " problem(s)");
        guard.exploring = false;
        co_return;
    }
    startWatchdog();

    // Everything in the appearance in force, then checks and pictures in the other one.
    const std::optional<mac::Appearance> keptAppearance = mac::AppearanceCenter::application();
    // The effective appearance is what is on screen, while keptAppearance is the application's own
    // choice and may be empty. With no choice on a dark system, the first pass is "-dark", the
    // second sets aqua and is "-light", and the empty choice is put back at the end.
    const bool darkFirst = mac::AppearanceCenter::effective() == mac::Appearance::darkAqua;
    pictureSuffix_ = darkFirst ? "-dark" : "-light";
    co_await settingsPages();
    closeVisibleWindows();
    co_await taskManagerPages();
    if (mac::Window* window = app_.taskManager.window())
        window->close();
    co_await tableWindows();
    closeVisibleWindows();
    co_await panels();
    alerts();
    co_await menus();
    mac::AppearanceCenter::setApplication(darkFirst ? mac::Appearance::aqua : mac::Appearance::darkAqua);
    // Has to change together with the appearance. Picture names would otherwise repeat those of
    // the first pass, and the watchdog would treat the alerts as already seen.
    pictureSuffix_ = darkFirst ? "-light" : "-dark";
    co_await looksPass();
    closeVisibleWindows();
    mac::AppearanceCenter::setApplication(keptAppearance);
    if (watchdog_)
        watchdog_->invalidate();
    // Alerts raised after the last change belong to this run.
    controls_.reportAlerts();

    // Comes after the last pass and before the exploring flag is cleared, so the flag covers the
    // restoring as well.
    journal_.restore();
    log_.log("Settings put back as they were.");
    log_.log("DONE · " + std::to_string(log_.problems()) + " problem(s)");
    guard.exploring = false;
}

// The order within a page matters: folds are opened before the checks so that their contents are
// included, the picture is taken before any control is tried, and resizing comes last because it
// disturbs the layout.
MainTask UIExplorer::settingsPages() {
    for (SettingsSection section : SettingsSection::allCases) {
        const std::string title(section.rawValue());
        step_ = "Settings › " + title;
        const std::string pictureName = "settings-" + WindowChecks::slug(title) + pictureSuffix_;
        mac::Window* window = nullptr;
        co_await open([this, section] { app_.settings.show(section); }, window);
        if (!window) {
            log_.fail(step_, "the Settings window didn't open");
            continue;
        }
        // Holds the window through the waits below, during which pressing a control could close it
        // and leave the raw pointer dangling.
        auto keep = window->shared_from_this();
        const std::string page = step_;
        co_await checks_.expandFolds(*window);
        checks_.check(*window, page + " (opened)");
        checks_.checkText(*window, page);
        checks_.checkLook(*window, page);
        checks_.recordPage(*window, page);
        checks_.picture(*window, pictureName);
        // The first function tells the control explorer which window to work on; the second shows
        // this same section again.
        co_await controls_.exploreControls(
            *window, page, [window] { return window; }, [this, section] { app_.settings.show(section); });
        co_await controls_.pressRoleControls(*window, page, [window] { return window; });
        co_await checks_.resizeChecks(*window, pictureName, page);
    }
    checks_.finishPages();
}

// Follows the same course as settingsPages, but tries controls on the Settings page alone; the
// other pages are checked, pictured and resized.
MainTask UIExplorer::taskManagerPages() {
    TaskManager& tasks = app_.taskManager;
    for (const auto& [page, raw] : taskPages) {
        step_ = std::string("Task Manager › ") + raw;
        const std::string name = step_;
        const std::string pictureName = "taskmanager-" + WindowChecks::slug(raw) + pictureSuffix_;
        mac::Window* window = nullptr;
        const TaskPage shown = page;
        co_await open([&tasks, shown] { tasks.show(shown); }, window);
        if (!window)
            window = tasks.window();
        if (!window) {
            log_.fail(name, "Task Manager didn't open");
            continue;
        }
        auto keep = window->shared_from_this();
        checks_.check(*window, name + " (opened)");
        if (page == TaskPage::processes) {
            // Logged for information and not counted as a problem. A key that was never written
            // reads as 0 openings.
            const int64_t openings =
                mac::Preferences::standard().integer("taskManagerMeterTipOpenings").value_or(0);
            log_.info(name + ": tip showing " + boolText(tasks.tipShowing()) + ", done " +
                      boolText(tasks.tipDone()) + ", openings " + std::to_string(openings) + ", meter on " +
                      boolText(tasks.cpuMeterWhenMinimised()));
        }
        checks_.checkText(*window, name);
        checks_.checkLook(*window, name);
        checks_.recordPage(*window, name);
        checks_.picture(*window, pictureName);
        if (page == TaskPage::settings)
            co_await controls_.exploreControls(
                *window, name, [&tasks, window] { return tasks.window() ? tasks.window() : window; },
                [&tasks] { tasks.show(TaskPage::settings); });
        // Trying the controls may have left the task manager with another window, so it is asked
        // again. The old pointer is a usable fallback because keep still holds that window.
        mac::Window* current = tasks.window() ? tasks.window() : window;
        co_await checks_.resizeChecks(*current, pictureName, name);
    }
    checks_.finishPages();
}

MainTask UIExplorer::tableWindows() {
    for (const auto& row : windowTable()) {
        step_ = row.name;
        // With the earlier windows closed, the one that this row opens is normally missing from
        // open()'s "before" set and is recognised as new.
        closeVisibleWindows();
        mac::Window* window = nullptr;
        co_await open(row.open, window);
        if (!window) {
            log_.fail(row.name, "no window opened");
            continue;
        }
        auto keep = window->shared_from_this();
        const std::string slug = WindowChecks::slug(row.name) + pictureSuffix_;
        checks_.check(*window, row.name + " (opened)");
        checks_.checkText(*window, row.name);
        checks_.checkLook(*window, row.name);
        if (row.paged)
            checks_.recordPage(*window, row.name);
        checks_.picture(*window, slug);
        co_await controls_.pressRoleControls(*window, row.name, [window] { return window; });
        co_await checks_.resizeChecks(*window, slug, row.name);
        window->close();
    }
    checks_.finishPages();
}

// The opener and the strings are taken by value because a coroutine outlives the call expression:
// references to a caller's temporaries could dangle after the first wait. The window is left open
// for the caller to close. The picture name comes without a suffix, which is added here.
MainTask UIExplorer::looks(std::function<void()> opener, std::string name, std::string pictureName,
                           bool folds, bool paged) {
    step_ = name;
    mac::Window* window = nullptr;
    co_await open(std::move(opener), window);
    if (!window) {
        log_.fail(name, "no window opened");
        co_return;
    }
    auto keep = window->shared_from_this();
    if (folds)
        co_await checks_.expandFolds(*window);
    checks_.check(*window, name + " (opened)");
    checks_.checkText(*window, name);
    checks_.checkLook(*window, name);
    if (paged)
        checks_.recordPage(*window, name);
    checks_.picture(*window, pictureName + pictureSuffix_);
}

MainTask UIExplorer::looksPass() {
    // Relies on run() having set the suffix for this pass. With "-dark", a page is logged with "
    // (dark)" after its name, which tells its entries from those of the first pass.
    const std::string in = pictureSuffix_ == "-dark" ? " (dark)" : " (light)";
    for (SettingsSection section : SettingsSection::allCases) {
        const std::string title(section.rawValue());
        co_await looks([this, section] { app_.settings.show(section); }, "Settings › " + title + in,
                       "settings-" + WindowChecks::slug(title), true, true);
    }
    closeVisibleWindows();
    TaskManager& tasks = app_.taskManager;
    for (const auto& [page, raw] : taskPages) {
        const TaskPage shown = page;
        co_await looks([&tasks, shown] { tasks.show(shown); }, std::string("Task Manager › ") + raw + in,
                       "taskmanager-" + WindowChecks::slug(raw), false, true);
    }
    // Closed through the task manager itself, before the table's windows are opened.
    if (mac::Window* window = tasks.window())
        window->close();
    for (const auto& row : windowTable()) {
        closeVisibleWindows();
        co_await looks(row.open, row.name + in, WindowChecks::slug(row.name), false, row.paged);
    }
    closeVisibleWindows();
    co_await panels();
    // The table's alerts are checked and pictured again in this pass, because the watchdog's key
    // for seen alerts begins with the new suffix.
    alerts();
    co_await menus();
    checks_.finishPages();
}

}  // namespace cv
