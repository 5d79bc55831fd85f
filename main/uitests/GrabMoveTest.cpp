/*
 * Drags a TextEdit window with posted mouse events and checks, from its Accessibility frame, that
 * control-option drags move or resize it, that the switches turn grabbing and edge snapping off,
 * and that events not meant for a grab go on to the app. run opens its own document, places the
 * window, then chains the drags: the frame one drag leaves is the start of the next. drag posts
 * the events and pumps the run loop between them, notePointer records the cursor halfway, and the
 * notes are judged together after the fourth drag.
 */
#include "main/uitests/GrabMoveTest.h"

#include <algorithm>
#include <cmath>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/Coordinates.h"
#include "main/core/keys/PostedEvents.h"
#include "main/placement/DragSnap.h"
#include "main/placement/WindowFrames.h"
#include "main/selftest/CountedUse.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/TailWatch.h"
#include "main/uitests/ExclusionLift.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/uitests/TextEditDocuments.h"
#include "platform/Cursor.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Screens.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

using scriptedKeys::controlOption;
constexpr uint64_t shiftControlOption = scriptedKeys::controlOptionShift;

// Logged only as a failure, which is why it is in failureNames and not among the checks a good run
// reports.
const char* const opened = "TextEdit opened for grab and move";
const char* const moves = "Grab and move: ⌃⌥ + drag inside a window moves it";
const char* const rightResizes = "Grab and move: ⌃⌥ + right-drag resizes from the nearest corner";
const char* const shiftResizes = "Grab and move: ⌃⌥⇧ + drag resizes too, here from the top-left";
const char* const pointerShows =
    "Grab and move: the pointer shows a hand or resize arrows while dragging, and goes back after";
const char* const staysBelowMenuBar = "Grab and move: a window dragged up stops under the menu bar";
const char* const switchedOff = "Grab and move: switched off, ⌃⌥ + drag doesn't move the window";
const char* const middleClick = "Grab and move: ⌃⌥ + a middle click goes on to the app";
const char* const dragSnaps = "Drag to snap: a window dragged to the left edge fills the left half";
const char* const dragSnapOff =
    "Drag to snap: switched off, a window dragged to an edge stays where it's dropped";
const char* const dialogStays = "Drag to snap: a dialog dragged to an edge stays where it's dropped";

// For the log only. Shapes without a case of their own, such as the two diagonal frame arrows,
// share one name, so shapes must be compared by value and not by this text.
const char* shapeName(mac::CursorShape shape) {
    switch (shape) {
        case mac::CursorShape::arrow:
            return "arrow";
        case mac::CursorShape::iBeam:
            return "I-beam";
        case mac::CursorShape::pointingHand:
            return "pointing hand";
        case mac::CursorShape::openHand:
            return "open hand";
        case mac::CursorShape::closedHand:
            return "closed hand";
        case mac::CursorShape::resizeLeftRight:
            return "left-right arrows";
        case mac::CursorShape::resizeUpDown:
            return "up-down arrows";
        default:
            return "corner arrows";
    }
}

mac::Point middle(const mac::Rect& r) {
    return {r.midX(), r.midY()};
}

// Allows 3 points either way, the limit included: 122.5 or 123 passes for a wanted 120, 124
// doesn't.
bool within(double a, double b) {
    return std::abs(a - b) <= 3;
}

}  // namespace

// Each run gets a new GrabMoveTest, so pointerNotes_ starts empty, as the count of four notes in
// run requires. The lambda holds app by reference, so app must outlive the part.
SelfTestPart GrabMoveTest::part(RunningApp& app) {
    return {"grabmove", [&app](const fs::path& folder) { GrabMoveTest(app).run(folder); }, true, checkNames(),
            failureNames()};
}

std::vector<std::string> GrabMoveTest::checkNames() {
    return {moves,       rightResizes, shiftResizes, pointerShows, staysBelowMenuBar,
            switchedOff, middleClick,  dragSnaps,    dragSnapOff,  dialogStays};
}

std::vector<std::string> GrabMoveTest::failureNames() {
    return {opened};
}

// Gives "120,115 480×340". Fractions are cut off, not rounded, so two frames that differ by less
// than a point can read the same.
std::string GrabMoveTest::text(const mac::Rect& f) {
    auto whole = [](double v) { return std::to_string(static_cast<int64_t>(v)); };
    return whole(f.minX()) + "," + whole(f.minY()) + " " + whole(f.width()) + "×" + whole(f.height());
}

// Reads the window afresh at each call. A frame that can't be read becomes the zero rectangle,
// which the log shows as 0,0 0×0.
mac::Rect GrabMoveTest::frame() const {
    return axFrame(window_).value_or(mac::Rect{});
}

// Posts a press, twelve evenly spaced drag steps and a release. by is the whole distance, not an
// end point: with 120,0 each step moves 10 points and during is called with the pointer 60 points
// along. Events are pumped after each post so that the app can act on them.
void GrabMoveTest::drag(mac::Point from, mac::Point by, uint64_t flags, bool right,
                        const std::function<void()>& during) {
    TestOperations& ops = app_.selfTest.operations();
    // A drag starts only before a stop; one under way always ends with its button-up.
    if (app_.core.selfTest.stopped)
        return;
    const mac::MouseButton button = right ? mac::MouseButton::right : mac::MouseButton::left;
    auto post = [&](mac::EventType type, mac::Point at) {
        auto event = mac::Event::mouse(ownEventSource(), type, at, button);
        // The modifiers are set on every event, the release included, as if the keys were held
        // throughout.
        event.setFlags(flags);
        mac::postEvent(event);
    };
    post(right ? mac::EventType::rightMouseDown : mac::EventType::leftMouseDown, from);
    ops.pumpEvents(0.2);
    for (int i = 1; i <= 12; ++i) {
        if (app_.core.selfTest.stopped)
            break;
        post(right ? mac::EventType::rightMouseDragged : mac::EventType::leftMouseDragged,
             {from.x + by.x * i / 12, from.y + by.y * i / 12});
        ops.pumpEvents(0.03);
        // Halfway, with the button still down and a little extra time for the cursor to change.
        // Once the release is posted there is no drag pointer left to read.
        if (i == 6) {
            ops.pumpEvents(0.1);
            if (during)
                during();
        }
    }
    // Also reached when a stop broke off the loop, so no button stays held down. The wait after it
    // lets the window settle before its frame is read.
    post(right ? mac::EventType::rightMouseUp : mac::EventType::leftMouseUp, {from.x + by.x, from.y + by.y});
    ops.pumpEvents(0.5);
}

void GrabMoveTest::notePointer(mac::CursorShape wanted) {
    // The shape on screen against the one the drag calls for stands for comparing hot spots and
    // sizes.
    const mac::CursorShape shown = mac::Cursor::shown();
    // run looks for the ending ": shown". The other form ends in a bracket, so it can't be taken
    // for a success.
    std::string note = std::string(shapeName(wanted)) + ": ";
    if (shown == wanted)
        note += "shown";
    else
        note += "not shown (showing " + std::string(shapeName(shown)) + ")";
    pointerNotes_.push_back(note);
}

void GrabMoveTest::run(const fs::path& folder) {
    TestOperations& ops = app_.selfTest.operations();
    // The run ends by quitting TextEdit, so it steps aside when the user already has it open.
    if (TextEditDocuments::textEditRuns()) {
        app_.selfTest.log().report("SKIP  Grab and move: TextEdit is already open");
        return;
    }
    auto location = TextEditDocuments::textEditLocation();
    auto screen = mac::Screens::main();
    if (!location || !screen)
        return;
    ExclusionLift lift(app_.core.excludedApps, TestOperations::textEditID);
    app_.selfTest.panel().step("Testing grab and move");
    const fs::path file = TextEditDocuments::write(folder, fileName, "Grab me");
    TextEditDocuments::open(*location, file);
    ops.waitFor(8.0, TextEditDocuments::textEditRuns);
    auto textEdit = TestOperations::runningApp(TestOperations::textEditID);
    // The wait's own result isn't used: TextEdit is looked up again here, and that decides.
    if (!textEdit) {
        app_.selfTest.log().check(opened, false);
        return;
    }
    const mac::AXElement element = mac::AXElement::application(textEdit->processIdentifier());
    // Searches the window list anew at each call, since the window appears some time after
    // TextEdit starts. The title prefix must match the start of fileName.
    auto findWindow = [&]() -> std::optional<mac::AXElement> {
        for (const auto& w :
             element.get<std::vector<mac::AXElement>>("AXWindows").value_or(std::vector<mac::AXElement>{}))
            if (w.get<std::string>("AXTitle").value_or("").starts_with("grab-me"))
                return w;
        return std::nullopt;
    };
    ops.waitFor(5.0, [&] { return findWindow().has_value(); });
    auto window = findWindow();
    if (!window) {
        app_.selfTest.log().check(opened, false);
        ops.quitTextEdit();
        return;
    }
    window_ = *window;
    const mac::Rect visible = Coordinates::flip(screen->visibleFrame);
    // A fixed start, far enough from the edges for the drags that follow. If the visible area
    // begins at 0,25, the window is at 120,115 and the first drag takes it to 240,115.
    WindowFrames::setFrame(window_, {visible.minX() + 120, visible.minY() + 90, 480, 340});
    app_.core.selfTest.runLoopFor(0.6);
    ops.ensureFront(*textEdit, "before grab and move");

    GrabMove& grab = app_.placement.grabMove;
    ResultLog& log = app_.selfTest.log();
    // The pointer a person must see during each drag, named here, not taken from the grab.
    auto note = [this](mac::CursorShape wanted) { return [this, wanted] { notePointer(wanted); }; };

    // The mouse events that go on to TextEdit: none of a grab's, all of a drag with the fix off.
    using T = mac::EventType;
    TailWatch tail(mac::eventMaskBit(T::leftMouseDown) | mac::eventMaskBit(T::leftMouseDragged) |
                   mac::eventMaskBit(T::leftMouseUp));
    auto reachedTextEdit = [&tail] {
        return std::to_string(tail.count(T::leftMouseDown) + tail.count(T::leftMouseDragged) +
                              tail.count(T::leftMouseUp)) +
               " of its events reached TextEdit";
    };

    // Each frame read from here on is both the result of one drag and the start of the next, so
    // changing a distance shifts all the later ones.
    const mac::Rect f0 = frame();
    const CountedUse use(app_.core.usage, Fix::grabMove);
    // Straight across, as a hand on a mouse often starts: no step moves the pointer up or down.
    drag(middle(f0), {120, 0}, controlOption, false, note(mac::CursorShape::closedHand));
    const mac::Rect f1 = frame();
    // The position may be 3 points off, but the size must be exactly the same, because a move may
    // not resize. No left-button event may have reached TextEdit either.
    log.check(moves,
              within(f1.minX(), f0.minX() + 120) && within(f1.minY(), f0.minY()) &&
                  f1.width() == f0.width() && f1.height() == f0.height() && tail.seen().empty() &&
                  use.counted(),
              text(f0) + " → " + text(f1) + ", wanted +120,+0, " + reachedTextEdit() + ", " + use.detail() +
                  "; " + grab.lastTrace());

    // Gripped 30 points inside the bottom-right corner, so that corner is the nearest and the
    // top-left must stay put. In the example 480×340 becomes 560×400.
    drag({f1.maxX() - 30, f1.maxY() - 30}, {80, 60}, controlOption, true,
         note(mac::CursorShape::frameResizeBottomRight));
    const mac::Rect f2 = frame();
    log.check(rightResizes,
              within(f2.width(), f1.width() + 80) && within(f2.height(), f1.height() + 60) &&
                  within(f2.minX(), f1.minX()) && within(f2.minY(), f1.minY()),
              text(f1) + " → " + text(f2) + ", wanted 80 wider and 60 taller; " + grab.lastTrace());

    // Gripped near the top-left, which moves by -50,-40 while the right and bottom edges stay.
    // From 240,115 at 560×400 the window comes to 190,75 at 610×440.
    drag({f2.minX() + 40, f2.minY() + 40}, {-50, -40}, shiftControlOption, false,
         note(mac::CursorShape::frameResizeTopLeft));
    const mac::Rect f3 = frame();
    log.check(shiftResizes,
              within(f3.minX(), f2.minX() - 50) && within(f3.minY(), f2.minY() - 40) &&
                  within(f3.maxX(), f2.maxX()) && within(f3.maxY(), f2.maxY()),
              text(f2) + " → " + text(f3) + ", wanted the top-left 50 left and 40 up; " + grab.lastTrace());

    // Off the middle, but within the middle third: the right side alone.
    drag({f3.maxX() - 30, f3.minY() + 0.6 * f3.height()}, {40, 20}, controlOption, true,
         note(mac::CursorShape::resizeLeftRight));
    // The pointer also went 20 points down, but only the width may follow: 610×440 becomes
    // 650×440.
    const mac::Rect f4 = frame();
    const bool back = mac::Cursor::shown() != mac::CursorShape::closedHand;
    // Four drags so far were given a pointer to note. Counting the notes catches a drag that never
    // got halfway, which would leave one missing and not a failed one.
    bool allShown = pointerNotes_.size() == 4;
    std::string notes;
    for (const auto& n : pointerNotes_) {
        allShown = allShown && n.ends_with(": shown");
        notes += (notes.empty() ? "" : "; ") + n;
    }
    log.check(pointerShows,
              allShown && back && within(f4.width(), f3.width() + 40) && within(f4.height(), f3.height()),
              notes + "; background pointer allowed " + (grab.allowPointerInBackground() ? "true" : "false") +
                  "; side resize " + text(f3) + " → " + text(f4));

    // Up past the menu bar: the top stops at the highest usable area of the screens.
    double highest = f4.minY();
    for (const mac::ScreenInfo& s : mac::Screens::all())
        highest = std::min(highest, DragSnap::area(s).minY());
    // Asks for 150 points more than there is room for. With the top at 200 and the highest usable
    // line at 25 the drag is -325, which unchecked would put the top at -125; it must stop at 25.
    drag(middle(f4), {0, highest - f4.minY() - 150}, controlOption, false, nullptr);
    const mac::Rect up = frame();
    log.check(
        staysBelowMenuBar, within(up.minY(), highest) && within(up.minX(), f4.minX()),
        text(f4) + " → " + text(up) + ", top wanted at " + std::to_string(static_cast<int64_t>(highest)));

    app_.core.switches.setOn(Fix::grabMove, false);
    const mac::Rect f5 = frame();
    // The earlier drags' events are dropped, so that the counts below belong to this drag alone.
    tail.clear();
    drag(middle(f5), {90, 0}, controlOption, false, nullptr);
    ops.press(mac::KeyCode::escape, 0);
    const mac::Rect f6 = frame();
    app_.core.switches.setOn(Fix::grabMove, true);
    // The drag did arrive, and went on to TextEdit untouched.
    const bool arrived = tail.count(T::leftMouseDown) == 1 && tail.count(T::leftMouseUp) == 1 &&
                         tail.count(T::leftMouseDragged) == 12;
    log.check(switchedOff, arrived && within(f6.minX(), f5.minX()) && within(f6.minY(), f5.minY()),
              text(f5) + " → " + text(f6) + ", " + reachedTextEdit());

    // Only the left and right buttons grab: a middle click with ⌃⌥ reaches TextEdit, the window
    // left where it is.
    {
        // A second watch, since tail listens only for the left button's events.
        TailWatch others(mac::eventMaskBit(T::otherMouseDown) | mac::eventMaskBit(T::otherMouseUp));
        const mac::Rect before = frame();
        if (!app_.core.selfTest.stopped)
            for (T type : {T::otherMouseDown, T::otherMouseUp}) {
                auto event =
                    mac::Event::mouse(ownEventSource(), type, middle(before), mac::MouseButton::center);
                event.setFlags(controlOption);
                mac::postEvent(event);
                ops.pumpEvents(0.05);
            }
        ops.waitFor(1.0, [&] { return others.count(T::otherMouseUp) == 1; });
        const bool reached = others.count(T::otherMouseDown) == 1 && others.count(T::otherMouseUp) == 1;
        // The frames must be equal here, without the 3 points' leeway, because nothing should have
        // moved the window.
        const mac::Rect after = frame();
        log.check(middleClick, reached && after == before,
                  std::to_string(others.count(T::otherMouseDown) + others.count(T::otherMouseUp)) +
                      " of 2 reached TextEdit, " + text(before) + " → " + text(after));
    }

    // Drag snap as the user drags: the title bar to the screen's left edge, no key held.
    if (DragSnap::macOSTilingOn()) {
        // All three names are reported as skipped, so none of the listed checks goes unmentioned.
        for (const char* name : {dragSnaps, dragSnapOff, dialogStays})
            log.report(std::string("SKIP  ") + name + "  (macOS edge tiling is on, so Corvalen's waits)");
    } else {
        const mac::Rect before = frame();
        const mac::Rect screenFrame = Coordinates::flip(screen->frame);
        // The grip is 10 points below the window's top, on the title bar. The drag is measured
        // from it, so the pointer ends 1 point inside the screen's left edge at mid-height: from x
        // 515 on a screen starting at 0 it goes -514.
        const mac::Point from{before.midX(), before.minY() + 10};
        drag(from, {screenFrame.minX() + 1 - from.x, screenFrame.midY() - from.y}, 0, false, nullptr);
        const mac::Rect snapped = frame();
        const mac::Rect wanted = DragSnap::rect(DragSnap::Zone::left, DragSnap::area(*screen));
        log.check(dragSnaps,
                  within(snapped.minX(), wanted.minX()) && within(snapped.minY(), wanted.minY()) &&
                      within(snapped.width(), wanted.width()) && within(snapped.height(), wanted.height()),
                  text(before) + " → " + text(snapped) + ", wanted " + text(wanted));

        // Switched off, the same drag to the other edge moves the window by the drag and no more.
        app_.core.switches.setOn(Fix::dragSnap, false);
        // Starts from the window as the snap left it. On a screen 1440 wide with the window over 0
        // to 720, the grip is at 360 and the distance 1079, so the window's left side must end at
        // 1079 with its size unchanged.
        const mac::Point grip{snapped.midX(), snapped.minY() + 10};
        const double by = screenFrame.maxX() - 1 - grip.x;
        drag(grip, {by, 0}, 0, false, nullptr);
        // Switched on again before anything is judged, and no return lies between, so a failed
        // check can't leave it off.
        app_.core.switches.setOn(Fix::dragSnap, true);
        const mac::Rect dropped = frame();
        log.check(dragSnapOff,
                  within(dropped.minX(), snapped.minX() + by) && within(dropped.minY(), snapped.minY()) &&
                      dropped.size == snapped.size,
                  text(snapped) + " → " + text(dropped) + ", wanted +" +
                      std::to_string(static_cast<int64_t>(by)) + ",+0 at the same size");

        // Only document windows snap: TextEdit's Open dialog, dragged by its title bar to the left
        // edge, moves by the drag and keeps its size.
        ops.ensureFront(*textEdit, "before the Open dialog");
        ops.press(mac::KeyCode::o, scriptedKeys::command);
        auto findDialog = [&]() -> std::optional<mac::AXElement> {
            // The dialog is told from the document's window by its subrole, since both are in
            // TextEdit's window list.
            for (const auto& w : element.get<std::vector<mac::AXElement>>("AXWindows")
                                     .value_or(std::vector<mac::AXElement>{}))
                if (w.get<std::string>("AXSubrole") == "AXDialog")
                    return w;
            return std::nullopt;
        };
        ops.waitFor(2.0, [&] { return findDialog().has_value(); });
        if (auto dialog = findDialog(); dialog && axFrame(*dialog)) {
            const mac::Rect shown = *axFrame(*dialog);
            const mac::Point bar{shown.midX(), shown.minY() + 10};
            const double left = screenFrame.minX() + 1 - bar.x;
            drag(bar, {left, 0}, 0, false, nullptr);
            const mac::Rect dropped = axFrame(*dialog).value_or(mac::Rect{});
            log.check(dialogStays,
                      within(dropped.minX(), shown.minX() + left) && within(dropped.minY(), shown.minY()) &&
                          dropped.size == shown.size,
                      text(shown) + " → " + text(dropped) + ", wanted " +
                          std::to_string(static_cast<int64_t>(left)) + ",+0 at the same size");
            // Dismisses the dialog and waits until it is gone, so that TextEdit isn't asked to
            // quit with it open.
            ops.press(mac::KeyCode::escape, 0);
            ops.waitFor(2.0, [&] { return !findDialog().has_value(); });
        } else {
            // A dialog that never came, or whose frame can't be read, is a failure and not a skip.
            log.check(dialogStays, false, "⌘O showed no Open dialog");
        }
    }

    ops.quitTextEdit();
}

}  // namespace cv
