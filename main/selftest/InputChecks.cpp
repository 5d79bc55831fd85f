/*
 * Checks input features against the running application and reports each result through a `row`
 * callback, which takes passed, failed or neither (std::nullopt) and a detail text. add() ties
 * numbered rows to the functions above it. Some rows only put made-up values to a predicate, while
 * others act on the live application: they post a wheel event, pause the fixes or use the status
 * menu, and the pause and the exclusion are undone before the row ends. The three clipboard rows
 * share one scratch history through a common slot, and the second and third make it themselves
 * when the slot is empty.
 */
#include "main/selftest/InputChecks.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/Coordinates.h"
#include "main/core/clipboard/ClipboardHistory.h"
#include "main/core/fixes/Pause.h"
#include "main/core/keys/MouseScroll.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/keys/WheelVolume.h"
#include "main/core/menu/StatusMenu.h"
#include "main/onboarding/CrashReports.h"
#include "main/onboarding/PracticeBox.h"
#include "main/selftest/CheckRow.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/ScratchName.h"
#include "main/selftest/TailWatch.h"
#include "platform/Accessibility.h"
#include "platform/EventTap.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Utf8.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

using Zone = DragSnap::Zone;
using Row = CheckRow::Row;

// A scroll of 3 on one wheel, made without a source; a pixel scroll is marked continuous and, when
// given, put in a scroll phase.
mac::Event scrollEvent(mac::ScrollUnit unit, std::optional<int64_t> phase) {
    mac::Event event = mac::Event::scrollWheel(nullptr, unit, 3);
    if (unit == mac::ScrollUnit::pixel) {
        event.setIntegerValue(mac::EventField::scrollIsContinuous, 1);
        // The phase is the only difference between the events of checks 16 and 17: the pixel
        // scroll with a phase must not count as a mouse wheel, the one without must.
        if (phase)
            event.setIntegerValue(mac::EventField::scrollPhase, *phase);
    }
    return event;
}

// A wheel click as the mouse sends it, posted into the session's event stream over the middle of
// the main screen: what arrives behind Corvalen's tap, where applications take it, must scroll
// the other way. Waits for it there, and fails with what it saw when it never comes.
void wheelClick(const Row& row, RunningApp& app) {
    // This event is only classified and never posted; the one that goes into the stream is made
    // further down from Corvalen's own event source.
    mac::Event event = scrollEvent(mac::ScrollUnit::line, std::nullopt);
    if (!MouseScroll::isMouseWheel(event)) {
        row(false, "a wheel click was taken for a trackpad");
        return;
    }
    MouseScroll& scroll = app.core.dispatcher.mouseScroll();
    // With natural scrolling off there is no reversal to see, so the row is given neither a pass
    // nor a fail.
    if (!scroll.naturalScrolling(mac::mainLoop().now(), app.core.environment)) {
        row(std::nullopt, "natural scrolling is off, so the wheel already scrolls the Windows way");
        return;
    }
    const auto screens = mac::Screens::all();
    if (screens.empty()) {
        row(false, "no screen");
        return;
    }
    const mac::Rect screen = Coordinates::flip(screens.front().frame);
    // The watch has to be in place before the event is posted, or the event could go by unseen and
    // the row would fail for the wrong reason.
    TailWatch tail(mac::eventMaskBit(mac::EventType::scrollWheel));
    if (!tail.watching()) {
        row(false, "no tap to see the wheel behind Corvalen's");
        return;
    }
    mac::Event posted = mac::Event::scrollWheel(ownEventSource(), mac::ScrollUnit::line, 3);
    posted.setLocation({screen.midX(), screen.midY()});
    mac::postEvent(posted);
    // The wait ends as soon as one event is seen and gives up after two seconds, so the list has
    // to be looked at again below to tell the two apart.
    app.selfTest.operations().waitFor(2.0, [&tail] { return !tail.seen().empty(); });
    if (tail.seen().empty()) {
        row(false, "3 → nothing arrived");
        return;
    }
    // Only the first arrival is judged. The wheel was posted with 3, so a reversed one reads "3 →
    // -3" and passes, while one that came through unchanged reads "3 → 3" and fails.
    const int64_t arrived = tail.seen().front().scrollDelta;
    row(arrived == -3, "3 → " + DetailText::whole(arrived));
}

// The last component of a URL's path, without a trailing slash.
std::optional<std::string> lastPathComponent(const std::string& url) {
    if (url.find("://") == std::string::npos)
        return std::nullopt;
    std::string path = url.substr(url.find("://") + 3);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each step to the first item's name may fail: no items, no AXURL, or a value that is not a
// string. All of them leave `last` empty, which never equals "Finder.app", so the row fails and
// shows "?" for the name.
void dockApps(const Row& row, RunningApp& app) {
    const auto items = app.dockPreviews.dockAppItems();
    std::optional<std::string> last;
    if (!items.empty())
        if (auto url = attribute(items.front(), "AXURL"))
            if (const auto* text = std::get_if<std::string>(&*url))
                last = lastPathComponent(*text);
    row(last == "Finder.app",
        DetailText::whole(static_cast<int64_t>(items.size())) + " apps, first " + last.value_or("?"));
}

// The second argument turns the meaning of the sign round: 1 is up when it is false, -1 is up when
// it is true. Both signs are tried with both settings, so a function that ignored either argument
// would fail.
void wheelDirection(const Row& row) {
    row(WheelVolume::wheelMovedUp(1, false) && !WheelVolume::wheelMovedUp(-1, false) &&
            WheelVolume::wheelMovedUp(-1, true) && !WheelVolume::wheelMovedUp(1, true),
        "");
}

void menuBar(const Row& row, RunningApp& app) {
    const auto screens = mac::Screens::all();
    if (screens.empty())
        return;
    // After the flip, minY is the top edge of the screen and y grows downwards. The two points lie
    // on the screen's vertical centre line, 5 and 120 below that edge; the first must count as the
    // menu bar and the second must not.
    const mac::Rect f = Coordinates::flip(screens.front().frame);
    auto& environment = app.core.environment;
    row(environment.isOverMenuBar({f.midX(), f.minY() + 5}) &&
            !environment.isOverMenuBar({f.midX(), f.minY() + 120}),
        "");
}

// The clipboard checks' scratch: a history of their own and a private pasteboard, released after
// the last of them.
struct ScratchClipboard {
    // The history works with the running application's switches, usage and shortcuts, but its
    // items come only from copy(), which hands it the private pasteboard.
    explicit ScratchClipboard(RunningApp& app)
        : history(app.core.switches, app.core.usage, app.core.shortcuts),
          pasteboard(mac::Pasteboard::named(ScratchName::with("com.corvalen.mac.test."))) {}
    // A named pasteboard lives in the system's pasteboard server and would outlast this object, so
    // it has to be released explicitly.
    ~ScratchClipboard() { pasteboard.releaseGlobally(); }
    // A copy would release the same pasteboard a second time, while the other object was still
    // using it.
    ScratchClipboard(const ScratchClipboard&) = delete;
    ScratchClipboard& operator=(const ScratchClipboard&) = delete;

    // Puts the text on the private pasteboard, concealed when `privateCopy` is set, and lets the
    // history record it.
    void copy(const std::string& text, bool privateCopy) {
        // The old contents must be cleared before new items are written; otherwise the write would
        // not replace the previous text.
        pasteboard.clearContents();
        mac::PasteboardItem item;
        item.setString(mac::PasteboardType::string, text);
        // The presence of this type is what marks the copy as concealed, so it carries no data.
        if (privateCopy)
            item.setData("org.nspasteboard.ConcealedType", {});
        pasteboard.writeItems({item});
        // The history is told of the copy directly, so the checks need not wait for a change to be
        // noticed.
        history.record(pasteboard);
    }
    // Returns copies of the texts, so a caller can still use them after the scratch is destroyed,
    // as check 24 does.
    std::vector<std::string> items() const { return {history.items().begin(), history.items().end()}; }

    ClipboardHistory history;
    mac::Pasteboard pasteboard;
};

// The scratch of a call: made by check 22, or by the first clipboard check that finds none.
ScratchClipboard& scratchIn(std::unique_ptr<ScratchClipboard>& slot, RunningApp& app) {
    // The reference stays valid only until the slot is reset, so callers fetch it anew in each
    // check instead of keeping it.
    if (!slot)
        slot = std::make_unique<ScratchClipboard>(app);
    return *slot;
}

// When the Dock isn't found, the detail separates two cases: it is empty when no Dock process
// runs, and otherwise gives what accessibility answered.
void dockFound(const Row& row, RunningApp& app) {
    if (auto frame = app.dockPreviews.findDock()) {
        row(true, DetailText::rect(DetailText::integral(*frame)));
        return;
    }
    const auto docks = mac::RunningApplication::withBundleIdentifier("com.apple.dock");
    if (docks.empty()) {
        row(false, "");
        return;
    }
    // Asked only for the failure text: the error code, together with whether this process is
    // trusted for accessibility, hints at why the search came back empty.
    const auto children =
        mac::AXElement::application(docks.front().processIdentifier()).attribute("AXChildren");
    row(false, "not found (AX error " + DetailText::whole(static_cast<int64_t>(children.error())) +
                   ", trusted " + DetailText::boolean(mac::Accessibility::isProcessTrusted()) + ")");
}

// Takes closeQuits as the sample for all fixes and reads it four times: before a pause, during it,
// at a time after its end, and after Resume. The reading before the pause is the yardstick, so the
// check also holds when the user has that fix switched off: all four readings are then false and
// the row passes.
void pauseAndResume(const Row& row, RunningApp& app) {
    auto& switches = app.core.switches;
    const auto saved = Pause::until();
    // Whether the fix may act without a pause: what the resume must bring back, whether or not
    // the application in front is excluded. A pause of the user's is lifted for the moment (the
    // main thread is held, so nothing acts meanwhile) and started again below.
    if (saved)
        Pause::resume();
    // Read after the user's own pause is lifted; during that pause the value would be false and
    // say nothing about the switch itself.
    const bool before = switches.isOn(Fix::closeQuits);
    // The 60 seconds are never waited out: the next question but one asks about a moment 61
    // seconds ahead, one second past the end.
    Pause::pause(60);
    const bool paused = switches.isOn(Fix::closeQuits);
    // The pause ends by itself when its time is up: the stored end stays until then and after.
    const bool ended = switches.isOn(Fix::closeQuits, mac::mainLoop().now() + 61);
    Pause::resume();
    const bool after = switches.isOn(Fix::closeQuits);
    // Pause takes a length, not an end, so the time still left is worked out from the saved end.
    // With an end 300 seconds ahead, the new pause lasts 300 seconds and stops when the old one
    // would have.
    if (saved)
        Pause::pause(*saved - mac::mainLoop().now());
    row(!paused && ended == before && after == before,
        "paused " + DetailText::boolean(paused) + ", on when its time is up " + DetailText::boolean(ended));
}

// Excludes the front application and includes it again through the menu's own entries, reading the
// switches in between. It needs an application in front that is not excluded yet; otherwise the
// row is given neither a pass nor a fail, and the list is not touched.
void turnedOffInApp(const Row& row, RunningApp& app) {
    auto& excluded = app.core.excludedApps;
    const auto front = excluded.frontBundle();
    if (!front || excluded.contains(*front)) {
        row(std::nullopt, "the app in front is already turned off");
        return;
    }
    const std::string bundle = *front;
    // As a person does it: the status menu's item for the app in front, which names the app as
    // it names itself, then the item that switches Corvalen back on there.
    StatusMenu& menu = app.core.statusMenu;
    // Builds the menu afresh from its current state at each call, because the entry that turns
    // Corvalen back on is looked up after the exclusion has changed that state. The entry is
    // returned by value, so it outlives the menu it came from.
    auto entry = [&menu](MenuAction action) -> std::optional<MenuEntry> {
        for (const MenuEntry& e : StatusMenu::build(menu.state()))
            if (e.action == action)
                return e;
        return std::nullopt;
    };
    // The app's own name, or else its bundle's file name without ".app", as Finder shows it.
    std::string name;
    // Every running application is looked at, so with several of the same bundle the last one's
    // name counts. A missing name becomes empty and leads on to the fallbacks below.
    for (const mac::RunningApplication& running : mac::Workspace::runningApplications())
        if (running.bundleIdentifier() == bundle)
            name = running.localizedName().value_or("");
    // For a path such as "/Applications/Safari.app" the stem is "Safari".
    if (name.empty())
        if (auto path = mac::Workspace::urlForApplication(bundle))
            name = std::filesystem::path(*path).stem().string();
    if (name.empty())
        name = bundle;
    const std::optional<MenuEntry> off = entry(MenuAction::excludeFront);
    if (off)
        menu.perform(off->action, off->representedObject);
    // Both readings must be taken between the two menu actions, while the exclusion is in force.
    const bool on = app.core.switches.isOn(Fix::closeQuits);
    const bool wasExcluded = excluded.frontIsExcluded();
    const std::optional<MenuEntry> backOn = entry(MenuAction::includeFront);
    if (backOn)
        menu.perform(backOn->action, backOn->representedObject);
    // Takes the application off the list if the menu entry was missing or did not do so. It was
    // not on the list at the start, so removing it brings back what was there.
    if (excluded.contains(bundle))
        excluded.remove(bundle);
    // The entry's title must match in full, so for Safari only "Switch Off Corvalen in Safari"
    // passes; the wrong name fails the row even when the switching works.
    row(off && off->title == "Switch Off Corvalen in " + name && !on && wasExcluded && backOn &&
            !excluded.frontIsExcluded(),
        off ? off->title : "no item to switch Corvalen off in " + name);
}

// Text ranges count UTF-16 units, not bytes or characters. A code point above 0xFFFF takes two
// units, so "a😀" has a length of 3 although it is five bytes of UTF-8.
int64_t utf16Length(std::string_view text) {
    int64_t units = 0;
    for (char32_t c : mac::decodeUtf8(text))
        units += c > 0xFFFF ? 2 : 1;
    return units;
}

void practiceBox(const Row& row) {
    PracticeBox box;
    const auto n = utf16Length(PracticeBox::line);
    const auto tasks = box.tasks();
    // A range is a position and a length, so these are the caret after the last character (End),
    // the caret at the start (Home), and the whole line selected from the start (Shift+End).
    // Together they must tick off every task.
    for (mac::TextRange range : {mac::TextRange{n, 0}, mac::TextRange{0, 0}, mac::TextRange{0, n}})
        PracticeBox::check(range, n, tasks);
    row(std::all_of(tasks.begin(), tasks.end(), [](const PracticeBox::Task* task) { return task->done(); }),
        "");
}

// The field names must match the expected list exactly, so adding a field to the report fails this
// check until it is listed here. The email field has to be present but empty, and the message must
// still hold the crash text.
void anonymousCrashReports(const Row& row) {
    const auto report = CrashReports::report("Signal 11\n0 Corvalen 0x1 main");
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items())
        keys.push_back(key);
    // The comparison depends on order, so the expected names below have to be kept in alphabetical
    // order too.
    std::sort(keys.begin(), keys.end());
    const auto email = report.find("email");
    const auto message = report.find("message");
    row(email != report.end() && email->is_string() && email->get<std::string>().empty() &&
            message != report.end() && message->is_string() &&
            message->get<std::string>().find("Signal 11") != std::string::npos &&
            keys == std::vector<std::string>{"build", "email", "kind", "mac", "macos", "message", "version"},
        "");
}

}  // namespace

namespace InputChecks {

// Expected answers written out by hand, apart from SnapMove's own rules, so that a change to those
// rules shows up. They are samples, not every zone with every arrow: starting at the left half,
// for example, Up gives the top left quarter, and Up again gives the top half.
const std::vector<SnapMoveCase>& snapMoveTable() {
    using R = SnapMove::Result;
    namespace K = mac::KeyCode;
    // Built at the first call and kept for the rest of the program, so the returned reference
    // never dangles.
    static const std::vector<SnapMoveCase> table = {
        {std::nullopt, K::left, R::go(Zone::left)},
        {Zone::left, K::up, R::go(Zone::topLeft)},
        {Zone::topLeft, K::up, R::go(Zone::top)},
        {Zone::right, K::down, R::go(Zone::bottomRight)},
        {Zone::bottomRight, K::up, R::go(Zone::right)},
        {Zone::topRight, K::down, R::go(Zone::right)},
        {Zone::top, K::down, R::restore()},
        {Zone::bottomLeft, K::down, R::restore()},
        {std::nullopt, K::up, R::go(Zone::top)},
    };
    return table;
}

// The rule comes in as a parameter, so the same table can judge any function of that shape; check
// 18 passes SnapMove::next. A failure tells only how many rows differ, such as "2 wrong", not
// which ones.
std::pair<bool, std::string> judgeSnapMoves(const std::vector<SnapMoveCase>& table,
                                            const SnapMoveAnswer& next) {
    const auto wrong = std::count_if(table.begin(), table.end(), [&](const SnapMoveCase& c) {
        return !(next(c.from, c.key) == c.expected);
    });
    if (wrong == 0)
        return {true, DetailText::whole(static_cast<int64_t>(table.size())) + " moves"};
    return {false, DetailText::whole(wrong) + " wrong"};
}

// The rows hold `app` by reference, so it must outlive them. The scratch slot is held through a
// shared pointer instead, because three of the rows need the same one after this function has
// returned.
void add(FeatureChecks& checks, RunningApp& app) {
    // Made by check 22, used by 23 and released at the end of 24 (the pasteboard with it).
    auto clipboard = std::make_shared<std::unique_ptr<ScratchClipboard>>();
    addCheckRows(checks,
                 {
                     {15, "Mouse wheel: a wheel click scrolls the other way",
                      [&app](const Row& row) { wheelClick(row, app); }},
                     {16, "Mouse wheel: trackpad scrolling is left alone",
                      [](const Row& row) {
                          row(!MouseScroll::isMouseWheel(scrollEvent(mac::ScrollUnit::pixel, 2)), "");
                      }},
                     {17, "Mouse wheel: smoothed wheels (Logitech Options+) count as a mouse",
                      [](const Row& row) {
                          row(MouseScroll::isMouseWheel(scrollEvent(mac::ScrollUnit::pixel, std::nullopt)),
                              "");
                      }},
                     {18, "Snapping: ⌃⌥ arrows go to the right halves and quarters",
                      [](const Row& row) {
                          auto [passed, detail] = judgeSnapMoves(snapMoveTable(), SnapMove::next);
                          row(passed, detail);
                      }},
                     {19, "⌃⌥1–9: the Dock's apps can be listed, Finder first",
                      [&app](const Row& row) { dockApps(row, app); }},
                     {20, "Wheel volume: turning the wheel away turns it up, with either scroll setting",
                      wheelDirection},
                     {21, "Wheel volume: the menu bar is recognised, and the rest of the screen isn't",
                      [&app](const Row& row) { menuBar(row, app); }},
                     {22, "Clipboard history: newest first, no repeats",
                      [&app, clipboard](const Row& row) {
                          // Starts from an empty history, since the whole list is compared below
                          // and anything left by an earlier run would fail it.
                          clipboard->reset();
                          ScratchClipboard& scratch = scratchIn(*clipboard, app);
                          // The third copy repeats the first text, which must move to the front
                          // instead of being added: the result is "first", "second", not three
                          // items.
                          for (const char* text : {"first", "second", "first"})
                              scratch.copy(text, false);
                          const auto items = scratch.items();
                          row(items == std::vector<std::string>{"first", "second"}, DetailText::list(items));
                      }},
                     {23, "Clipboard history: skips password managers' copies",
                      [&app, clipboard](const Row& row) {
                          ScratchClipboard& scratch = scratchIn(*clipboard, app);
                          const std::string sample = "secret words";
                          scratch.copy(sample, true);
                          const auto items = scratch.items();
                          // Looks only for the concealed text, so it makes no difference whether
                          // check 22's items are still in the history.
                          row(std::find(items.begin(), items.end(), sample) == items.end(), "");
                      }},
                     {24, "Clipboard history: keeps the last " + DetailText::whole(ClipboardHistory::limit),
                      [&app, clipboard](const Row& row) {
                          ScratchClipboard& scratch = scratchIn(*clipboard, app);
                          // Thirty different texts, "item 0" to "item 29", show that old ones are
                          // dropped only as long as the limit is below 30. The last one copied
                          // must be at the front.
                          for (int i = 0; i < 30; ++i)
                              scratch.copy("item " + std::to_string(i), false);
                          const auto items = scratch.items();
                          // Frees the history and its pasteboard before the row is reported;
                          // `items` is a separate copy and stays usable.
                          clipboard->reset();
                          row(items.size() == ClipboardHistory::limit && items.front() == "item 29",
                              DetailText::whole(static_cast<int64_t>(items.size())) + " kept");
                      }},
                     {25, "Dock previews: the Dock's icons can be found",
                      [&app](const Row& row) { dockFound(row, app); }},
                     {26, "Pause turns every fix off, and Resume turns them back on",
                      [&app](const Row& row) { pauseAndResume(row, app); }},
                     {27, "Turning Corvalen off in an app stops every fix there",
                      [&app](const Row& row) { turnedOffInApp(row, app); }},
                     {28, "Try it page: End, Home and Shift+End tick off", practiceBox},
                     {29, "Crash reports are anonymous", anonymousCrashReports},
                 });
}

}  // namespace InputChecks

}  // namespace cv
