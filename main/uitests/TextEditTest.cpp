/*
 * Drives a real TextEdit with scripted keys and clicks and logs a check for what each one did.
 * run() opens a document, keeps the application and its text area in members, and passes through
 * the keyboard sections, the window sections, the close button and Alt+F4 in that order. The order
 * matters: the keyboard sections count on fixed caret positions in the same 22 characters,
 * snapping() finds the window that later sections use, and Alt+F4 needs TextEdit gone so that it
 * can open it anew. Results are read back through accessibility attributes, so a value that can't
 * be read fails its check. Switches and exclusions a section changes are put back when it ends.
 */
#include "main/uitests/TextEditTest.h"

#include <algorithm>
#include <cmath>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/Coordinates.h"
#include "main/placement/WindowFrames.h"
#include "main/selftest/CountedUse.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/uitests/ExclusionLift.h"
#include "main/uitests/ScreenOrder.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/uitests/TextEditDocuments.h"
#include "platform/KeyCodes.h"
#include "platform/Screens.h"
#include "platform/Utf8.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

using scriptedKeys::command;
using scriptedKeys::control;
using scriptedKeys::controlCommand;
using scriptedKeys::controlOption;
using scriptedKeys::controlOptionShift;
using scriptedKeys::function;
using scriptedKeys::none;
using scriptedKeys::option;
using scriptedKeys::shift;

// Shared by checkNames() and ctrlAsCommand(), so the listed name and the logged one can't drift
// apart.
const char* const ctrlOffName = "Ctrl as ⌘ switched off: Ctrl+A no longer selects all";

// snapping() also builds the trace's "start" line from this text and compares whole lines, so a
// change of format here has to match what the trace writes.
std::string frameText(const std::optional<mac::Rect>& frame) {
    return frame ? DetailText::rect(*frame) : "?";
}

// Like frameText(), but with the frame made integral first; for details that people read, not for
// matching against the trace.
std::string wholeText(const std::optional<mac::Rect>& frame) {
    return frame ? DetailText::rect(ScreenOrder::integral(*frame)) : "?";
}

// The window's full-screen button, else its zoom button, when its frame can be read.
std::optional<mac::Rect> greenButtonFrame(const mac::AXElement& window) {
    // Both attributes hold a button element, not a frame, so the frame takes a second read, which
    // can fail by itself.
    auto button = window.get<mac::AXElement>("AXFullScreenButton");
    if (!button)
        button = window.get<mac::AXElement>("AXZoomButton");
    return button ? axFrame(*button) : std::nullopt;
}

mac::Point centre(const mac::Rect& r) {
    return {r.midX(), r.midY()};
}

}  // namespace

SelfTestPart TextEditTest::part(RunningApp& app) {
    // The part holds `app` by reference, so `app` has to outlive it. Each run gets its own
    // TextEditTest, so no element or process number carries over from an earlier run.
    return {"textedit", [&app](const fs::path& folder) { TextEditTest(app).run(folder); }, true, checkNames(),
            failureNames()};
}

// These have to equal the names passed to check() further down, letter for letter; rename one in
// both places.
std::vector<std::string> TextEditTest::checkNames() {
    return {
        "End goes to end of line",
        "Home goes to start of line",
        "Shift+End selects to end of line",
        "Ctrl+Home goes to start of document",
        "Ctrl+End goes to end of document",
        "Fn+→ (End on a MacBook) goes to end of line",
        "Fn+← (Home on a MacBook) goes to start of line",
        "Turned off in TextEdit: End is left alone",
        "Ctrl+A selects all",
        "Ctrl+→ jumps a word",
        ctrlOffName,
        "§ deletes forwards (like Windows' Delete)",
        "Shift+§ still types a character",
        "Snap left half",
        "Snap right half",
        "⌃⌥↓ from the right half snaps to the bottom-right quarter",
        "⌃⌥↑ from a bottom quarter goes back to the half",
        "⌃⌥↑ from the half snaps to the top-right quarter",
        "Maximise without full screen",
        "Restore original size",
        "⌃⌥⇧ + arrow moves the window to the other screen",
        "⌃⌥⇧ + the other arrow brings it back",
        "Green button fills the screen, not full screen",
        "Green button again puts it back",
        "Red close button quits TextEdit",
        "Alt+F4 quits the app",
    };
}

// Names that reach check() only with false, when a step of the preparation fails. A run in which
// everything is found logs none of them, which is why they are kept apart from checkNames().
std::vector<std::string> TextEditTest::failureNames() {
    return {"TextEdit opened",    "TextEdit text area found", "TextEdit window found",
            "Green button found", "Close button found",       "TextEdit reopened for Alt+F4"};
}

void TextEditTest::check(const std::string& name, bool passed, const std::string& detail) {
    app_.selfTest.log().check(name, passed, detail);
}

void TextEditTest::pause(double seconds) {
    app_.core.selfTest.runLoopFor(seconds);
}

// A failed read gives an empty text, which the checks in sectionDelete() then reject.
std::string TextEditTest::value() const {
    return text_.get<std::string>("AXValue").value_or("");
}

// Shows -1 when the range can't be read, so that case stands apart from a caret at 0.
std::string TextEditTest::caretDetail() const {
    auto range = TestOperations::textRange(text_);
    return "caret " + std::to_string(range ? range->location : -1);
}

std::string TextEditTest::selectionDetail() const {
    auto range = TestOperations::textRange(text_);
    if (!range)
        return "selection none";
    return "selection " + std::to_string(range->location) + "+" + std::to_string(range->length);
}

// Compares the location and leaves the length out; the checks about selections read the range
// themselves. A range that can't be read counts as a miss.
bool TextEditTest::rangeIs(int64_t location) const {
    auto range = TestOperations::textRange(text_);
    return range && range->location == location;
}

std::optional<size_t> TextEditTest::screenIndex() const {
    auto frame = axFrame(window_);
    if (!frame)
        return std::nullopt;
    // The centre decides, so a window that overlaps two screens belongs to the one holding its
    // middle. Accessibility frames count y downwards from the top, hence the flip before the
    // screens are asked.
    return ScreenOrder::indexOf(Coordinates::flip(centre(*frame)));
}

// Tells whether a frame fills a zone within 24 points. For a quarter it also takes a window that
// can't get as low as the quarter: width and outer side must fit, and the window must touch the
// quarter's top or bottom edge inside the area. With an area from y 0 to 1000, the bottom-right
// quarter spans 500 to 1000; a window from 400 to 1000 fails the first comparison but passes
// through its bottom edge.
bool TextEditTest::at(const std::optional<mac::Rect>& frame, DragSnap::Zone zone, const mac::Rect& area) {
    using Zone = DragSnap::Zone;
    if (!frame)
        return false;
    const mac::Rect target = DragSnap::rect(zone, area);
    if (near(*frame, target, 24))
        return true;
    // Both stay false for the halves and the full area, which therefore get no second chance after
    // the plain comparison.
    const bool left = zone == Zone::topLeft || zone == Zone::bottomLeft;
    const bool right = zone == Zone::topRight || zone == Zone::bottomRight;
    if (!left && !right)
        return false;
    if (std::abs(frame->width() - target.width()) > 24)
        return false;
    if (left ? std::abs(frame->minX() - target.minX()) > 24 : std::abs(frame->maxX() - target.maxX()) > 24)
        return false;
    // A window too tall for its quarter may reach into the other one, but not more than 4 points
    // beyond the usable area.
    if (frame->minY() < area.minY() - 4 || frame->maxY() > area.maxY() + 4)
        return false;
    const bool top = zone == Zone::topLeft || zone == Zone::topRight;
    return top ? std::abs(frame->minY() - target.minY()) <= 24
               : std::abs(frame->maxY() - target.maxY()) <= 24;
}

void TextEditTest::run(const fs::path& folder) {
    TestOperations& ops = app_.selfTest.operations();
    // Has to come before anything is opened: later sections quit TextEdit, which would take a
    // user's own documents with it.
    if (TextEditDocuments::textEditRuns()) {
        app_.selfTest.log().report(
            "SKIP  TextEdit tests: TextEdit is already open, so its documents are left alone");
        return;
    }
    const fs::path file = TextEditDocuments::write(folder, fileName, fileText);
    auto location = TextEditDocuments::textEditLocation();
    if (!location)
        return;
    // A user's exclusion of TextEdit would stop the fixes under test; it is back at the end.
    ExclusionLift lift(app_.core.excludedApps, TestOperations::textEditID);
    TextEditDocuments::open(*location, file);
    // The wait ends as soon as the process shows up or after 8 seconds. Its result isn't used,
    // because the lookup on the next line settles whether TextEdit is there.
    ops.waitFor(8.0, TextEditDocuments::textEditRuns);
    auto textEdit = TestOperations::runningApp(TestOperations::textEditID);
    if (!textEdit) {
        check("TextEdit opened", false);
        return;
    }
    // A running process may not have its document window yet. The pauses before and after
    // activating leave time for the window to open and take the focus, since the focused element
    // read below is taken to be the text area.
    pause(1.5);
    textEdit->activate();
    pause(0.8);
    pid_ = textEdit->processIdentifier();
    element_ = mac::AXElement::application(pid_);
    auto text = element_.get<mac::AXElement>("AXFocusedUIElement");
    if (!text) {
        check("TextEdit text area found", false);
        return;
    }
    text_ = *text;

    homeEnd();
    fnArrowsAndExclusion();
    ctrlAsCommand();
    sectionDelete();
    // False means that no window was found. closeButton() works on window_, which snapping() sets,
    // so the run can't go on without it.
    if (!snapping())
        return;
    closeButton();
    altF4(*location, file);
}

void TextEditTest::homeEnd() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing Home and End in TextEdit");
    // The checks expect the second line to span 11 to 22, so 15 lies inside it and neither End nor
    // Home can pass by leaving the caret alone.
    ops.setCaret(text_, 15);
    ops.press(mac::KeyCode::end, none);
    check("End goes to end of line", rangeIs(22), caretDetail());
    ops.press(mac::KeyCode::home, none);
    check("Home goes to start of line", rangeIs(11), caretDetail());
    // Starts from 11, where Home has just left the caret: 11 characters selected from there reach
    // 22.
    ops.press(mac::KeyCode::end, shift);
    auto range = TestOperations::textRange(text_);
    check("Shift+End selects to end of line", range && range->location == 11 && range->length == 11,
          selectionDetail());
    ops.setCaret(text_, 15);
    ops.press(mac::KeyCode::home, control);
    check("Ctrl+Home goes to start of document", rangeIs(0), caretDetail());
    // Starts from 0, on the first line, so reaching 22 takes more than a jump to the end of a
    // line.
    ops.press(mac::KeyCode::end, control);
    check("Ctrl+End goes to end of document", rangeIs(22), caretDetail());
}

void TextEditTest::fnArrowsAndExclusion() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing Fn+arrows and turning off for an app");
    ops.setCaret(text_, 15);
    // The same key codes as in homeEnd(), now with the Fn flag that a MacBook's Fn+arrows carry.
    ops.press(mac::KeyCode::end, function);
    check("Fn+→ (End on a MacBook) goes to end of line", rangeIs(22), caretDetail());
    ops.press(mac::KeyCode::home, function);
    check("Fn+← (Home on a MacBook) goes to start of line", rangeIs(11), caretDetail());
    // TextEdit goes back off the list only when this section put it on: a user's own exclusion
    // stays as it was.
    ExcludedApps& excluded = app_.core.excludedApps;
    const bool added = !excluded.contains(TestOperations::textEditID);
    excluded.add(TestOperations::textEditID);
    ops.setCaret(text_, 15);
    ops.press(mac::KeyCode::end, none);
    // TextEdit's own End only scrolls: the caret stays. A → after it moves the caret on, so the
    // keys did reach TextEdit and the pass is not a key lost on the way.
    const bool stayed = rangeIs(15);
    // Taken before the → key, which moves the caret to 16; the detail shows both positions.
    const std::string stayedDetail = caretDetail();
    ops.press(mac::KeyCode::right, none);
    check("Turned off in TextEdit: End is left alone", stayed && rangeIs(16),
          stayedDetail + ", then → " + caretDetail());
    if (added)
        excluded.remove(TestOperations::textEditID);
    ops.setCaret(text_, 15);
}

void TextEditTest::ctrlAsCommand() {
    TestOperations& ops = app_.selfTest.operations();
    FixSwitches& switches = app_.core.switches;
    app_.selfTest.panel().step("Testing Ctrl as ⌘ in TextEdit");
    // The user's own setting, put back on the last line of the section. No return may be added in
    // between without restoring it.
    const bool was = switches.isSwitchedOn(Fix::ctrlAsCommand);
    switches.setOn(Fix::ctrlAsCommand, true);
    ops.setCaret(text_, 15);
    ops.press(mac::KeyCode::a, control);
    auto range = TestOperations::textRange(text_);
    check("Ctrl+A selects all", range && range->location == 0 && range->length == 22, selectionDetail());
    // The caret goes to the start, so one word jump ends behind the five letters of the first
    // word, at 5; a plain → would end at 1.
    ops.setCaret(text_, 0);
    ops.press(mac::KeyCode::right, control);
    check("Ctrl+→ jumps a word", rangeIs(5), caretDetail());
    // Switched off, ⌃A selects nothing, also now that TextEdit's answers are kept from the keys
    // before.
    switches.setOn(Fix::ctrlAsCommand, false);
    ops.setCaret(text_, 15);
    ops.press(mac::KeyCode::a, control);
    range = TestOperations::textRange(text_);
    // A range has to be read for this to pass: a missing one isn't taken as an empty selection.
    check(ctrlOffName, range && range->length == 0, selectionDetail());
    switches.setOn(Fix::ctrlAsCommand, was);
}

void TextEditTest::sectionDelete() {
    TestOperations& ops = app_.selfTest.operations();
    FixSwitches& switches = app_.core.switches;
    app_.selfTest.panel().step("Testing § as Delete in TextEdit");
    const bool was = switches.isSwitchedOn(Fix::sectionDelete);
    switches.setOn(Fix::sectionDelete, true);
    // Reads the text when it is called, so the same helper gives the state after either key.
    auto textDetail = [this] { return "text now starts '" + mac::leadingCharacters(value(), 10) + "'"; };
    ops.setCaret(text_, 0);
    ops.press(mac::KeyCode::section, none);
    check("§ deletes forwards (like Windows' Delete)", value().starts_with("irst line"), textDetail());
    ops.press(mac::KeyCode::section, shift);
    const std::string now = value();
    // § took one of the 22 characters, leaving 21, and the typed one makes 22 again. It goes in at
    // the start, where the caret still is, so the text no longer begins with "i". Characters are
    // counted, not bytes: a sign such as ± takes two bytes in UTF-8, which would make 23.
    check("Shift+§ still types a character", mac::characterCount(now) == 22 && !now.starts_with("i"),
          textDetail());
    // One undo for the typed character and one for the deletion. A text that still differs is only
    // noted in the log, as undo isn't what is tested here.
    ops.press(mac::KeyCode::z, command);
    ops.press(mac::KeyCode::z, command);
    if (value() != fileText)
        app_.selfTest.log().report("      note: undo left '" + mac::leadingCharacters(value(), 22) + "'");
    switches.setOn(Fix::sectionDelete, was);
}

// Finds the window and walks it through a chain of snaps in which each key starts from the state
// the last one left: left half, right half, bottom-right quarter, right half, top-right quarter,
// maximised, original frame. Leaving out or swapping a key changes what the following checks
// should see.
bool TextEditTest::snapping() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing window snapping");
    auto textEdit = TestOperations::runningApp(TestOperations::textEditID);
    if (textEdit)
        ops.ensureFront(*textEdit, "before snapping");
    auto window = element_.get<mac::AXElement>("AXFocusedWindow");
    if (!window) {
        check("TextEdit window found", false);
        return false;
    }
    window_ = *window;
    auto before = axFrame(window_);
    // Without a frame or a screen there is nothing to measure, but window_ is set, so the answer
    // is true and the close button still gets its turn.
    if (!before || mac::Screens::all().empty())
        return true;
    // Worked out once from the starting frame; the snaps up to the restore are all measured
    // against this screen's area.
    const mac::Rect area = ScreenOrder::usableArea(*before);
    auto frame = [this] { return axFrame(window_); };
    auto snap = [&](uint16_t key) {
        ops.press(key, controlOption);
        pause(0.4);
    };

    snap(mac::KeyCode::left);
    const mac::Rect leftHalf{area.minX(), area.minY(), area.width() * 0.5, area.height()};
    auto f = frame();
    // The second form lets the left edge lie up to 160 points inside. With a half from 0 to 720, a
    // window from 100 to 720 at full height passes, and one from 200 to 720 doesn't.
    const bool left =
        f && (near(*f, leftHalf, 40) ||
              // A window narrower than the half still fills its height: a window left where it
              // was, whose right edge happens to meet the half's, is no snap.
              (std::abs(f->maxX() - leftHalf.maxX()) <= 40 && std::abs(f->minY() - leftHalf.minY()) <= 40 &&
               std::abs(f->height() - leftHalf.height()) <= 40 && f->minX() >= leftHalf.minX() &&
               f->minX() - leftHalf.minX() <= 160));
    // The trace written under the line, read when a snap goes wrong, tells the frame the window
    // started from and what a look after the snap found (it stayed, or where it is now).
    const auto& snapTrace = app_.placement.snapMove.snapTrace();
    // The trace is held by reference, so each call looks at the lines as they are by then,
    // including those added while waitFor runs.
    auto followedUp = [&] {
        return std::any_of(snapTrace.begin(), snapTrace.end(), [](const std::string& line) {
            return line.ends_with("s ok") || line.find("s now (") != std::string::npos;
        });
    };
    // The look after the snap comes later than the snap itself, so its line may not be there yet
    // after the 0.4 seconds in snap().
    ops.waitFor(1.0, followedUp);
    const bool traceReads =
        std::find(snapTrace.begin(), snapTrace.end(), "start " + frameText(before)) != snapTrace.end() &&
        followedUp();
    check("Snap left half", left && traceReads,
          frameText(f) + (traceReads ? "" : "; the trace doesn't tell where the window started and went"));
    std::string trace;
    for (const auto& line : snapTrace)
        trace += (trace.empty() ? "" : " | ") + line;
    // Written whether or not the check passed, and before the next snap, so the lines shown belong
    // to this one.
    app_.selfTest.log().report("      trace: " + trace);

    snap(mac::KeyCode::right);
    f = frame();
    check("Snap right half", f && near(*f, {area.midX(), area.minY(), area.width() * 0.5, area.height()}, 40),
          frameText(f));
    snap(mac::KeyCode::down);
    check("⌃⌥↓ from the right half snaps to the bottom-right quarter",
          at(frame(), DragSnap::Zone::bottomRight, area), wholeText(frame()));
    snap(mac::KeyCode::up);
    check("⌃⌥↑ from a bottom quarter goes back to the half", at(frame(), DragSnap::Zone::right, area),
          wholeText(frame()));
    snap(mac::KeyCode::up);
    check("⌃⌥↑ from the half snaps to the top-right quarter", at(frame(), DragSnap::Zone::topRight, area),
          wholeText(frame()));
    snap(mac::KeyCode::up);
    f = frame();
    check("Maximise without full screen", f && near(*f, area, 40), frameText(f));
    snap(mac::KeyCode::down);
    f = frame();
    // The chain has to end at the frame it began with, because the next two sections take `before`
    // as the window's place.
    check("Restore original size", f && near(*f, *before, 20),
          "now " + frameText(f) + ", was " + DetailText::rect(*before));

    otherScreen(*before);
    greenButton(*before, area);
    return true;
}

// Sends the window to a neighbouring screen and back, checking its relative place on the way out
// and a snap to the left half on the way home, then sets the frame to `before` again.
void TextEditTest::otherScreen(const mac::Rect& before) {
    TestOperations& ops = app_.selfTest.operations();
    const size_t count = mac::Screens::all().size();
    const auto i = screenIndex();
    if (count <= 1 || !i) {
        app_.selfTest.log().report(
            "SKIP  ⌃⌥⇧ + arrow moves the window to the other screen  (only one screen)");
        app_.selfTest.log().report("SKIP  ⌃⌥⇧ + the other arrow brings it back  (only one screen)");
        return;
    }
    // Goes right when a screen follows in the order, else left. With two screens, index 0 goes out
    // with → and back with ←, and index 1 the other way round.
    const bool rightOut = *i + 1 < count;
    const uint16_t out = rightOut ? mac::KeyCode::right : mac::KeyCode::left;
    const uint16_t back = rightOut ? mac::KeyCode::left : mac::KeyCode::right;
    auto indexText = [](const std::optional<size_t>& index) { return index ? std::to_string(*index) : "?"; };
    // Where a window lies in the usable area: 0 at its left or top, 1 at its right or bottom.
    auto place = [](const mac::Rect& f, const mac::Rect& area) {
        // Divides by the free space, not by the area's width: a window 400 wide at 520 in an area
        // 1440 wide gives 520 / 1040 = 0.5, and on a 1920 wide one it belongs at 760. The floor of
        // 1 keeps a window that fills the area from dividing by zero.
        return mac::Point{(f.minX() - area.minX()) / std::max(1.0, area.width() - f.width()),
                          (f.minY() - area.minY()) / std::max(1.0, area.height() - f.height())};
    };
    const mac::Rect fromArea = ScreenOrder::usableArea(before);
    ops.press(out, controlOptionShift);
    pause(0.6);
    const auto j = screenIndex();
    // An unsnapped window keeps its place in proportion, inside the other screen's usable area.
    const auto moved = axFrame(window_);
    const mac::Rect toArea = moved ? ScreenOrder::usableArea(*moved) : mac::Rect{};
    const mac::Point was = place(before, fromArea), now = moved ? place(*moved, toArea) : mac::Point{-1, -1};
    // Both shares may be off by 0.05, and the window's top-left corner has to lie in the usable
    // area of the screen it is on now.
    const bool inPlace = moved && toArea.contains(moved->origin) && std::abs(was.x - now.x) < 0.05 &&
                         std::abs(was.y - now.y) < 0.05;
    check("⌃⌥⇧ + arrow moves the window to the other screen", j && *j != *i && inPlace,
          "screen " + std::to_string(*i) + " → " + indexText(j) + ", " + wholeText(moved));
    // A window a little inside the left half there (as one with width steps may be) counts as
    // snapped to it, and goes back to the left half.
    if (moved) {
        const double inset = 60;
        // Only the left edge moves in; the right edge stays on the middle line. In an area 1920
        // wide starting at 0, the window runs from 60 to 960.
        const mac::Rect nearlyHalf{toArea.minX() + inset, toArea.minY(), toArea.width() / 2 - inset,
                                   toArea.height()};
        WindowFrames::setFrame(window_, nearlyHalf);
        // The key must not be pressed until the window really has the new frame, since the frame
        // decides whether it counts as snapped.
        ops.waitFor(1.0, [&] {
            const auto f = axFrame(window_);
            return f && near(*f, nearlyHalf, 2);
        });
    }
    ops.press(back, controlOptionShift);
    pause(0.6);
    const auto k = screenIndex();
    const auto f = axFrame(window_);
    // Measured against the left half of the first screen, not against `before`: the window was
    // made to look snapped, so its old place isn't expected.
    const bool inHalf = f && near(*f, DragSnap::rect(DragSnap::Zone::left, fromArea), 30);
    check("⌃⌥⇧ + the other arrow brings it back", k == i && inHalf,
          "now on screen " + indexText(k) + ", " + frameText(f));
    // greenButton() expects its second click to lead back to `before`, so the window has to stand
    // there first.
    WindowFrames::setFrame(window_, before);
    pause(0.4);
}

void TextEditTest::greenButton(const mac::Rect& before, const mac::Rect& area) {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing the green button");
    if (auto textEdit = TestOperations::runningApp(TestOperations::textEditID))
        ops.ensureFront(*textEdit, "before the green button");
    auto button = greenButtonFrame(window_);
    if (!button) {
        check("Green button found", false);
        return;
    }
    app_.selfTest.withFix(Fix::greenFills, [&] {
        ops.click(centre(*button));
        pause(0.8);
        // Read besides the frame, because a full-screen window could come close enough to the
        // usable area to pass on size alone.
        const bool full = window_.get<bool>("AXFullScreen").value_or(false);
        auto f = axFrame(window_);
        check("Green button fills the screen, not full screen", !full && f && near(*f, area, 40),
              wholeText(f) + ", full screen " + DetailText::boolean(full));
        // Leaves full screen with the system's own shortcut, so the second click and the sections
        // after it meet an ordinary window. The longer pause covers the animation.
        if (full) {
            ops.press(mac::KeyCode::f, controlCommand);
            pause(1.5);
        }
        // The button moved with the window when it filled the screen, so its old position is no
        // longer any good for a click.
        if (auto again = greenButtonFrame(window_)) {
            ops.click(centre(*again));
            pause(0.8);
        }
        f = axFrame(window_);
        check("Green button again puts it back", f && near(*f, before, 20),
              "now " + wholeText(f) + ", was " + wholeText(before));
    });
}

void TextEditTest::closeButton() {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing the red close button");
    if (auto textEdit = TestOperations::runningApp(TestOperations::textEditID))
        ops.ensureFront(*textEdit, "before the close button");
    auto button = window_.get<mac::AXElement>("AXCloseButton");
    auto frame = button ? axFrame(*button) : std::nullopt;
    if (!frame) {
        check("Close button found", false);
    } else {
        // Set up before the click, so that the use it looks for falls within its lifetime.
        // TextEdit quitting isn't enough to pass: the use must also have been counted for this
        // fix.
        const CountedUse use(app_.core.usage, Fix::closeQuits);
        ops.click(centre(*frame));
        const bool quit = ops.waitFor(5.0, [] { return !TextEditDocuments::textEditRuns(); });
        check("Red close button quits TextEdit", quit && use.counted(), use.detail());
    }
    // Reached with TextEdit still running when the button wasn't found or the click didn't quit
    // it. A leftover process would end the launch wait in altF4() at once.
    if (auto textEdit = TestOperations::runningApp(TestOperations::textEditID)) {
        textEdit->terminate();
        pause(1.0);
    }
}

void TextEditTest::altF4(const std::string& textEdit, const fs::path& file) {
    TestOperations& ops = app_.selfTest.operations();
    app_.selfTest.panel().step("Testing Alt+F4");
    // Opens the same file a second time, as the section before ended the TextEdit that run()
    // started; pid_, element_, text_ and window_ belong to that earlier process and aren't used
    // here.
    TextEditDocuments::open(textEdit, file);
    ops.waitFor(8.0, TextEditDocuments::textEditRuns);
    auto app = TestOperations::runningApp(TestOperations::textEditID);
    if (!app) {
        check("TextEdit reopened for Alt+F4", false);
    } else {
        pause(1.5);
        app->activate();
        pause(0.8);
        const CountedUse use(app_.core.usage, Fix::windowsShortcuts);
        // Option is the Mac's Alt key. As with the close button, the check wants TextEdit gone
        // within 5 seconds and the use counted.
        ops.press(mac::KeyCode::f4, option);
        const bool quit = ops.waitFor(5.0, [] { return !TextEditDocuments::textEditRuns(); });
        check("Alt+F4 quits the app", quit && use.counted(), use.detail());
    }
    // If the key didn't quit it, the test ends the TextEdit it opened itself.
    if (auto left = TestOperations::runningApp(TestOperations::textEditID))
        left->terminate();
}

}  // namespace cv
