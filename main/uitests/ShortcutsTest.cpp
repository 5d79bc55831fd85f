/*
 * Presses the application's shortcuts and moves the pointer over the Dock, then judges the outcome
 * from outside: by windows that were not there before, by the application in front, or by text
 * read through Accessibility. The usual path is to take a snapshot of the windows on screen, post
 * the input, poll until something changes or time runs out, and log the result. Each test then
 * tries to close what it opened, because a leftover window or a lost focus would disturb the next
 * one. After a stop, the mouse and Command-key helpers here begin no new press.
 */
#include "main/uitests/ShortcutsTest.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/Coordinates.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "main/selftest/CountedUse.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/SetAside.h"
#include "main/switcher/DockPreviews.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/windows/WindowPreviews.h"
#include "platform/Events.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

namespace cv {

namespace K = mac::KeyCode;

namespace {

using scriptedKeys::command;
using scriptedKeys::controlOption;
using scriptedKeys::controlShift;
using scriptedKeys::none;

constexpr const char* activityMonitorID = "com.apple.ActivityMonitor";

// These constants serve both checkNames() and the log calls, so a listed check and its result
// carry the same text.
const char* const commandEName = "⌘E opens a Finder window";
const char* const dockPreviewName =
    "Dock previews: pointing at Finder's icon shows its windows at the size chosen, pointing away hides "
    "them, "
    "and pointing back shows them again";
const char* const dockNewWindowName =
    "New window from the Dock: a middle click or ⇧-click on Finder's icon opens a "
    "window, a plain click only brings Finder forward";
const char* const activityMonitorName = "Ctrl+Shift+Esc can open Activity Monitor instead";
const char* const forceQuitName = "Ctrl+Alt+Delete opens Force Quit";
const char* const printScreenName = "PrtSc opens the screenshot toolbar";
const char* const emojiName = "⌃⌥. opens the emoji picker";
const char* const missionControlName = "⌃⌥Tab opens Mission Control";
const char* const firstDockAppName = "⌃⌥1 opens the first app in the Dock";
const char* const spotlightFieldName = "Backspace works in Spotlight over Finder";
const char* const commandTapName = "Tapping ⌘ opens Spotlight";

std::string bundleOf(const std::optional<mac::RunningApplication>& app) {
    return app && app->bundleIdentifier() ? *app->bundleIdentifier() : "?";
}

std::string frontBundle() {
    return bundleOf(mac::Workspace::frontmostApplication());
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The localized name of the application that owns the focused element; "?" when any of it is missing.
std::string focusedOwner() {
    auto focused = mac::AXElement::systemWide().get<mac::AXElement>("AXFocusedUIElement");
    if (!focused)
        return "?";
    auto pid = focused->pid();
    if (!pid)
        return "?";
    auto app = mac::RunningApplication::withPid(*pid);
    return app && app->localizedName() ? *app->localizedName() : "?";
}

}  // namespace

SelfTestPart ShortcutsTest::part(RunningApp& app) {
    return {"shortcuts",
            [&app](const std::filesystem::path&) { ShortcutsTest(app).run(); },
            false,
            checkNames(),
            {}};
}

std::vector<std::string> ShortcutsTest::checkNames() {
    return {commandEName,      activityMonitorName, forceQuitName,    printScreenName,
            emojiName,         missionControlName,  firstDockAppName, dockPreviewName,
            dockNewWindowName, spotlightFieldName,  commandTapName};
}

// An application that does not answer counts as having no windows, the same as one that has none.
int ShortcutsTest::count(const mac::AXElement& app) {
    auto windows = app.get<std::vector<mac::AXElement>>("AXWindows");
    return windows ? static_cast<int>(windows->size()) : 0;
}

// Given the system-wide element, this reads the field with the focus in whichever application
// holds it. "?" stands for no focused element or no text value.
std::string ShortcutsTest::fieldText(const mac::AXElement& element) {
    auto focused = element.get<mac::AXElement>("AXFocusedUIElement");
    if (!focused)
        return "?";
    return focused->get<std::string>("AXValue").value_or("?");
}

void ShortcutsTest::pause(double seconds) {
    app_.core.selfTest.runLoopFor(seconds);
}

// Returns the first non-empty comparison with the snapshot, or an empty list when time runs out.
// The snapshot must be taken before the input that should open the window.
std::vector<std::string> ShortcutsTest::waitForNew(double seconds,
                                                   const TestOperations::WindowCounts& snapshot) {
    std::vector<std::string> found;
    app_.selfTest.operations().waitFor(seconds, [&] {
        found = TestOperations::newWindows(snapshot);
        return !found.empty();
    });
    return found;
}

// The reverse of waitForNew(): an empty list means that the new windows are gone, otherwise it
// names those still there at the last poll.
std::vector<std::string> ShortcutsTest::waitForNone(double seconds,
                                                    const TestOperations::WindowCounts& snapshot) {
    std::vector<std::string> left;
    app_.selfTest.operations().waitFor(seconds, [&] {
        left = TestOperations::newWindows(snapshot);
        return left.empty();
    });
    return left;
}

void ShortcutsTest::run() {
    commandE();
    activityMonitor();
    forceQuit();
    printScreen();
    emoji();
    missionControl();
    firstDockApp();
    dock();
    spotlight();
}

void ShortcutsTest::commandE() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing ⌘E (opens Finder)");
    auto finders = mac::RunningApplication::withBundleIdentifier(TestOperations::finderID);
    // Without a running Finder there is nothing to count, and the check writes no line.
    if (finders.empty())
        return;
    const mac::AXElement finder = mac::AXElement::application(finders.front().processIdentifier());
    const int before = count(finder);
    ops.press(K::e, command);
    // Judged by the number of windows: with 2 before, the wait ends as soon as Finder reports 3.
    const bool opened = ops.waitFor(4.0, [&] { return count(finder) > before; });
    app_.selfTest.log().check(commandEName, opened,
                              "windows " + std::to_string(before) + " → " + std::to_string(count(finder)));
    // Going on after a failure would close whichever Finder window has the focus, perhaps one that
    // was there before the test.
    if (!opened)
        return;
    // The new window is closed with its own close button; one that cannot be closed stays.
    if (auto window = finder.get<mac::AXElement>("AXFocusedWindow"))
        if (auto close = window->get<mac::AXElement>("AXCloseButton"))
            close->performAction("AXPress");
    pause(0.5);
}

void ShortcutsTest::activityMonitor() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing Ctrl+Shift+Esc (Activity Monitor)");
    // The test ends by quitting Activity Monitor, so one that is already open is left alone and
    // the check is skipped.
    if (TestOperations::runningApp(activityMonitorID)) {
        app_.selfTest.log().report("SKIP  Ctrl+Shift+Esc: Activity Monitor is already open");
        return;
    }
    TaskManagerSettings& settings = app_.taskManager.settings();
    const bool was = settings.useActivityMonitor();
    settings.setUseActivityMonitor(true);
    const CountedUse use(app_.core.usage, Fix::taskManager);
    ops.press(K::escape, controlShift);
    const bool opened =
        ops.waitFor(6.0, [] { return TestOperations::runningApp(activityMonitorID).has_value(); });
    app_.selfTest.log().check(activityMonitorName, opened && use.counted(), use.detail());
    // Put back only after the wait, as the key press may be handled while the wait runs and must
    // still find the setting on.
    settings.setUseActivityMonitor(was);
    if (auto monitor = TestOperations::runningApp(activityMonitorID))
        monitor->terminate();
    pause(1.0);
}

void ShortcutsTest::forceQuit() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing Ctrl+Alt+Delete (Force Quit)");
    const auto snapshot = TestOperations::onScreenWindows();
    ops.press(K::forwardDelete, controlOption);
    const auto found = waitForNew(4.0, snapshot);
    // The Force Quit window belongs to the system's loginwindow process, so that name is required.
    // Another new window alone does not pass.
    app_.selfTest.log().check(
        forceQuitName, contains(found, "loginwindow"),
        "new windows: " + DetailText::list(found) + "; via " + app_.core.forceQuit.trace());
    // Escape goes out only when something opened, as it would otherwise land in the application in
    // front.
    if (!found.empty()) {
        ops.press(K::escape, none);
        pause(0.5);
    }
    // With nothing, or an accessory such as Corvalen itself, in front the next keys would go
    // astray: Finder comes forward first.
    auto front = mac::Workspace::frontmostApplication();
    if (!front || front->activationPolicy() != mac::ApplicationActivationPolicy::regular) {
        auto finders = mac::RunningApplication::withBundleIdentifier(TestOperations::finderID);
        if (!finders.empty())
            finders.front().activate();
    }
    pause(0.8);
}

void ShortcutsTest::printScreen() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing PrtSc (screenshot toolbar)");
    const auto snapshot = TestOperations::onScreenWindows();
    // F13 is the key code that the PrtSc key of a PC keyboard gives on the Mac.
    ops.press(K::f13, none);
    const auto found = waitForNew(5.0, snapshot);
    // The name comes in by value, so lower-casing changes a copy and the log shows the original.
    // Both "Screenshot" and "screencaptureui" match. The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    const bool screen = std::any_of(found.begin(), found.end(), [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name.find("screen") != std::string::npos;
    });
    app_.selfTest.log().check(printScreenName, screen, "new windows: " + DetailText::list(found));
    if (!found.empty()) {
        ops.press(K::escape, none);
        pause(0.8);
    }
}

void ShortcutsTest::emoji() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing ⌃⌥. (emoji)");
    const auto snapshot = TestOperations::onScreenWindows();
    ops.press(K::period, controlOption);
    auto found = waitForNew(4.0, snapshot);
    // Any new window passes here, whatever its name. The names go into the detail so that a reader
    // can judge them.
    app_.selfTest.log().check(emojiName, !found.empty(),
                              "new windows: " + DetailText::list(found) + "; front " + frontBundle());
    if (found.empty())
        return;
    // The picker is closed the gentlest way that works: the shortcut again, Escape, then a
    // click in the menu bar.
    ops.press(K::period, controlOption);
    found = waitForNone(2.0, snapshot);
    if (!found.empty())
        ops.press(K::escape, none);
    found = waitForNone(1.5, snapshot);
    if (!found.empty()) {
        const auto screens = mac::Screens::all();
        if (!screens.empty()) {
            // After the flip y grows downwards, so the click lands five points below the screen's
            // top edge: (720, 5) on a screen 1440 wide at the origin.
            const mac::Rect top = Coordinates::flip(screens.front().frame);
            if (!app_.core.selfTest.stopped)
                ops.click({top.midX(), top.minY() + 5});
        }
    }
    // A last look without waiting. A picker still open is only noted, as the check itself has
    // already been logged.
    found = TestOperations::newWindows(snapshot);
    if (!found.empty())
        app_.selfTest.log().note("emoji picker still open: " + DetailText::list(found));
    pause(0.5);
}

void ShortcutsTest::missionControl() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing ⌃⌥Tab (Mission Control)");
    const auto snapshot = TestOperations::onScreenWindows();
    ops.press(K::tab, controlOption);
    const auto found = waitForNew(4.0, snapshot);
    app_.selfTest.log().check(missionControlName, !found.empty(), "new windows: " + DetailText::list(found));
    if (!found.empty()) {
        ops.press(K::escape, none);
        pause(1.2);
    }
}

void ShortcutsTest::firstDockApp() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing ⌃⌥1 (first app in the Dock)");
    // Corvalen comes forward first, so that a Finder already in front cannot pass for the
    // shortcut's work. Finder is the expected answer because it holds the Dock's first place.
    mac::RunningApplication::current().activate();
    pause(0.6);
    ops.press(K::digits.front(), controlOption);
    const bool front = ops.waitFor(3.0, [] { return frontBundle() == TestOperations::finderID; });
    app_.selfTest.log().check(firstDockAppName, front, "front: " + frontBundle());
}

void ShortcutsTest::mouse(mac::EventType type, mac::Point at, mac::MouseButton button, uint64_t flags) {
    // After a stop only a button's release goes out.
    const bool release = type == mac::EventType::leftMouseUp || type == mac::EventType::otherMouseUp;
    if (app_.core.selfTest.stopped && !release)
        return;
    auto event = mac::Event::mouse(ownEventSource(), type, at, button);
    // Set even when it is 0, so that the event carries the flags the test asks for and not a key
    // the user happens to hold.
    event.setFlags(flags);
    mac::postEvent(event);
}

void ShortcutsTest::dock() {
    TestOperations& ops = app_.selfTest.operations();
    ResultLog& log = app_.selfTest.log();
    app_.selfTest.panel().step("Testing the Dock with the pointer");
    DockPreviews& dock = app_.dockPreviews;
    auto finders = mac::RunningApplication::withBundleIdentifier(TestOperations::finderID);
    std::optional<mac::Rect> icon;
    for (const auto& item : dock.dockAppItems())
        if (auto url = item.get<std::string>("AXURL"); url && url->find("/Finder.app") != std::string::npos)
            icon = axFrame(item);
    // Like ⌘E, the Dock's checks need Finder's icon in the Dock; without it they write no line.
    if (finders.empty() || !icon)
        return;
    const mac::AXElement finder = mac::AXElement::application(finders.front().processIdentifier());
    const auto windowsNow = [&finder] {
        return finder.get<std::vector<mac::AXElement>>("AXWindows").value_or(std::vector<mac::AXElement>{});
    };
    // Kept as elements and not as a number, because the clean-up at the end must tell the test's
    // windows from those already open.
    const auto before = windowsNow();
    // A window of Finder's to preview.
    mac::Workspace::openFiles({mac::FileLocations::home().string()});
    // The outcome is not checked: when Finder shows the folder in a window it already had, the
    // count stays the same and the wait simply runs out.
    ops.waitFor(3.0, [&] { return windowsNow().size() > before.size(); });
    const mac::Point onIcon{icon->midX(), icon->midY()};
    // y grows downwards here, so this point is 300 above the icon's top edge: 550 for an icon that
    // starts at 850.
    const mac::Point away{icon->midX(), icon->minY() - 300};

    // The size the user chose, read from the stored choice by its name.
    DockPreviews::Size chosen = DockPreviews::Size::small;
    const auto raw = mac::Preferences::standard().text(DockPreviews::sizeKey);
    // A stored text that matches no size leaves `chosen` at small.
    for (DockPreviews::Size size : DockPreviews::allSizes())
        if (raw == DockPreviews::rawValue(size))
            chosen = size;
    // The expected size depends on whether the tiles hold pictures, which takes both the setting
    // and the permission.
    const mac::Size wanted =
        DockPreviews::tileSize(WindowPreviews::enabled() && WindowPreviews::permitted(), chosen);
    mouse(mac::EventType::mouseMoved, onIcon, mac::MouseButton::left, 0);
    const bool shown = ops.waitFor(2.0, [&] { return dock.isShowing() && dock.tileCount() > 0; });
    // Must be read while the previews are showing, before the pointer moves away and they hide.
    const mac::Rect tile = dock.tileFrame(0);
    mouse(mac::EventType::mouseMoved, away, mac::MouseButton::left, 0);
    const bool hidden = ops.waitFor(2.0, [&] { return !dock.isShowing(); });
    // Pointing at the same icon again shows them again.
    mouse(mac::EventType::mouseMoved, onIcon, mac::MouseButton::left, 0);
    const bool again = ops.waitFor(2.0, [&] { return dock.isShowing() && dock.tileCount() > 0; });
    mouse(mac::EventType::mouseMoved, away, mac::MouseButton::left, 0);
    const bool hiddenAgain = ops.waitFor(2.0, [&] { return !dock.isShowing(); });
    const auto sized = [](const mac::Rect& tile, mac::Size wanted) {
        // Less than one point of difference is allowed on each side: 200.6 against 200 passes, 201
        // does not.
        return std::abs(tile.width() - wanted.width) < 1 && std::abs(tile.height() - wanted.height) < 1;
    };
    const auto sizeText = [](double width, double height) {
        return std::to_string(std::lround(width)) + "×" + std::to_string(std::lround(height));
    };
    // Only pictures take the chosen size: with previews off, they are shown on for a moment.
    bool picturesSized = true;
    std::string picturesDetail;
    // Needed only when pictures are permitted but switched off. When they are on, the first tile
    // has already been measured with them, and without the permission `picturesSized` stays true.
    if (!WindowPreviews::enabled() && WindowPreviews::permitted()) {
        SetAside own(mac::Preferences::standard(), WindowPreviews::enabledKey);
        own.lift(mac::PrefValue(true));
        mouse(mac::EventType::mouseMoved, onIcon, mac::MouseButton::left, 0);
        ops.waitFor(2.0, [&] { return dock.isShowing() && dock.tileCount() > 0; });
        // Read before the pointer leaves, like the first tile, as this frame too is that of a tile
        // on show.
        const mac::Rect pictureTile = dock.tileFrame(0);
        mouse(mac::EventType::mouseMoved, away, mac::MouseButton::left, 0);
        ops.waitFor(2.0, [&] { return !dock.isShowing(); });
        // The user's own setting returns before the result is judged and before the clicks below.
        own.putBack();
        const mac::Size pictureSize = DockPreviews::tileSize(true, chosen);
        picturesSized = sized(pictureTile, pictureSize);
        picturesDetail = ", with pictures " + sizeText(pictureTile.width(), pictureTile.height()) + " (" +
                         sizeText(pictureSize.width, pictureSize.height) + ")";
    }
    // `hiddenAgain` counts towards the result although the detail text does not show it, so a
    // failure whose shown values look right may come from there.
    log.check(
        dockPreviewName, shown && hidden && again && hiddenAgain && sized(tile, wanted) && picturesSized,
        "shown " + DetailText::boolean(shown) + ", tile " + sizeText(tile.width(), tile.height()) + " (" +
            DockPreviews::title(chosen) + " " + sizeText(wanted.width, wanted.height) + ")" + picturesDetail +
            ", hidden after " + DetailText::boolean(hidden) + ", shown again " + DetailText::boolean(again));

    // Clicks on the icon, each with its button up at once, the pointer left where it was.
    auto click = [&](mac::MouseButton button, uint64_t flags) {
        const bool left = button == mac::MouseButton::left;
        const size_t was = windowsNow().size();
        mouse(left ? mac::EventType::leftMouseDown : mac::EventType::otherMouseDown, onIcon, button, flags);
        pause(0.05);
        mouse(left ? mac::EventType::leftMouseUp : mac::EventType::otherMouseUp, onIcon, button, flags);
        // For a click that opens nothing, as the plain one should, this wait runs its full two
        // seconds.
        ops.waitFor(2.0, [&] { return windowsNow().size() > was; });
        // Leaves time for a window that comes late, so that a click opening two gives 2 and fails
        // the exact comparison below.
        pause(0.3);
        // Each click ends with the pointer off the icon and the previews given time to hide, so
        // that the next one starts from the same state.
        mouse(mac::EventType::mouseMoved, away, mac::MouseButton::left, 0);
        ops.waitFor(1.0, [&] { return !dock.isShowing(); });
        return static_cast<int>(windowsNow().size()) - static_cast<int>(was);
    };
    const int middle = click(mac::MouseButton::center, 0);
    const int shifted = click(mac::MouseButton::left, Flag::shift);
    const int plain = click(mac::MouseButton::left, 0);
    log.check(dockNewWindowName, middle == 1 && shifted == 1 && plain == 0,
              "new windows: middle click " + std::to_string(middle) + ", ⇧-click " + std::to_string(shifted) +
                  ", plain click " + std::to_string(plain));

    // The windows the test opened close again.
    for (const auto& window : windowsNow())
        if (std::find(before.begin(), before.end(), window) == before.end())
            if (auto close = window.get<mac::AXElement>("AXCloseButton"))
                close->performAction("AXPress");
    pause(0.5);
}

void ShortcutsTest::spotlight() {
    app_.selfTest.panel().step("Testing ⌘ tap (Spotlight)");
    // Only the typing test needs Finder. The tap of ⌘ is tested either way, with its fix switched
    // on for the check.
    if (TestOperations::runningApp(TestOperations::finderID))
        spotlightOverFinder();
    app_.selfTest.withFix(Fix::startKey, [this] { commandTap(); });
}

void ShortcutsTest::spotlightOverFinder() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing typing in Spotlight over Finder");
    if (auto finder = TestOperations::runningApp(TestOperations::finderID))
        ops.ensureFront(*finder, "before Spotlight");
    ops.press(K::space, command);
    // Spotlight needs time to open and take the focus, as letters typed too early would go to
    // Finder.
    pause(1.5);
    for (uint16_t code : {K::a, K::b, K::c, K::d})
        ops.press(code, none);
    // Asked through the system-wide element because the focused field is expected to belong to
    // Spotlight, not to the application in front.
    const mac::AXElement field = mac::AXElement::systemWide();
    const std::string before = fieldText(field);
    ops.press(K::backspace, none);
    pause(0.4);
    // When the first Backspace leaves the text as it was, one more is sent, and the result is
    // judged after that.
    if (fieldText(field) == before) {
        ops.press(K::backspace, none);
        pause(0.4);
    }
    const std::string owner = focusedOwner();
    const std::string after = fieldText(field);
    // Both texts must match exactly: "abcd" shows that the letters arrived, "abc" that one
    // Backspace took effect. An unreadable field gives "?" and fails.
    app_.selfTest.log().check(spotlightFieldName, before == "abcd" && after == "abc",
                              "field in " + owner + ": '" + before + "' then '" + after + "'");
    // Twice, because in Spotlight the first Escape can merely clear the typed text and leave the
    // panel open.
    ops.press(K::escape, none);
    ops.press(K::escape, none);
    pause(0.5);
}

void ShortcutsTest::postCommandFlags(bool down) {
    // Only a change of the modifier flags, as a bare tap of the key makes: no key-down or key-up.
    auto event = mac::Event::keyboard(ownEventSource(), K::leftCommand, down);
    // The event is made as a key event and then given another type, so its key code still says
    // left Command.
    event.setType(mac::EventType::flagsChanged);
    event.setFlags(down ? command : none);
    mac::postEvent(event);
    // Runs the loop between the two halves of the tap, so Command counts as held for about 0.08
    // seconds.
    app_.core.selfTest.runLoopFor(0.08);
}

void ShortcutsTest::commandTap() {
    const auto snapshot = TestOperations::onScreenWindows();
    // Nothing new goes out after a stop; once the key went down, its release always follows, so
    // Command is never left held.
    if (!app_.core.selfTest.stopped) {
        postCommandFlags(true);
        postCommandFlags(false);
    }
    const auto found = waitForNew(4.0, snapshot);
    // Only a new window named "Spotlight" passes, but Escape below is sent for any new window, so
    // that a wrong one does not stay open either.
    app_.selfTest.log().check(commandTapName, contains(found, "Spotlight"),
                              "new windows: " + DetailText::list(found));
    if (!found.empty()) {
        app_.selfTest.operations().press(K::escape, none);
        pause(0.5);
    }
}

}  // namespace cv
