// The fixes on the modifier and pointer roads as timestamped event vectors: the Command tap,
// the wheel's direction per device, and the wheel as a volume control.
#include <string>
#include <vector>

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"
#include "tests/core/CoreFixture.h"
#include "tests/input/FakeEnvironment.h"
#include "tests/support/Modifiers.h"

namespace cv {
namespace {

using T = mac::EventType;
using F = Fix::Value;
using cv::test::modifiers::C;
using cv::test::modifiers::M;
using cv::test::modifiers::O;
using cv::test::modifiers::S;

// Feeds hand-made events to the dispatcher of a test::Road and checks three results: whether
// handle() passed the event on (true) or dropped it (false), what the event carries afterwards,
// and what the fake environment noted in uses and queued. The table tests build a new road for
// each row, so a held button or a running burst in one row can't affect the next. Event times are
// offsets added to a single start, so the intervals come from the tables and not from the speed of
// the test.
class PointerRoadTest : public test::CoreFixture {};

// One event of a vector: when it happens, seconds from the start, and what it is.
struct Timed {
    // Offsets within a vector run upwards, since the dispatcher is given them in this order as
    // start + at.
    double at;
    T type;
    // The key code of a keyboard or modifier event; made() ignores it for the wheel and the mouse.
    int64_t code = 0;
    // The whole modifier state at that moment, not the change: pressing Command alone carries M,
    // and letting it go carries 0, or S while Shift is still down.
    uint64_t flags = 0;
};

// Turns a vector entry into an event, choosing the constructor by type. The default branch names
// the left button for every mouse type, right-button ones included, so a test that depends on the
// button number has to set it on the result.
mac::Event made(const Timed& e) {
    switch (e.type) {
        case T::flagsChanged: {
            // Built as a key event and then retyped, which is how the key code gets into it. The
            // down argument is true for releases too, so the flags alone tell a press from a
            // release.
            auto event = mac::Event::keyboard(nullptr, static_cast<uint16_t>(e.code), true);
            event.setType(T::flagsChanged);
            event.setFlags(e.flags);
            return event;
        }
        case T::keyDown:
        case T::keyUp: {
            auto event = mac::Event::keyboard(nullptr, static_cast<uint16_t>(e.code), e.type == T::keyDown);
            event.setFlags(e.flags);
            return event;
        }
        case T::scrollWheel: {
            // One line in the negative direction; tests that need another amount or a trackpad
            // build their own event.
            auto event = mac::Event::scrollWheel(nullptr, mac::ScrollUnit::line, -1);
            event.setFlags(e.flags);
            return event;
        }
        default: {
            auto event = mac::Event::mouse(nullptr, e.type, {500, 400}, mac::MouseButton::left);
            event.setFlags(e.flags);
            return event;
        }
    }
}

TEST_F(PointerRoadTest, CommandTapOpensSearchOnlyWhenCommandWasUsedForNothingElse) {
    const int64_t command = mac::KeyCode::leftCommand;
    struct Row {
        const char* name;
        std::vector<F> fixes;
        std::vector<Timed> in;
        // Stands for both checks at the end of the loop: one use of startKey counted and one entry
        // queued, or neither.
        bool opensSearch;
    };
    // The two timing rows bracket the limit: released after 0.2 s the tap counts, after 0.4 s it
    // doesn't. The rows with another input let go within 0.1 s, so it is that input, and not the
    // time, that spoils the tap.
    const std::vector<Row> rows = {
        {"a quick tap",
         {F::startKey},
         {{0, T::flagsChanged, command, M}, {0.2, T::flagsChanged, command, 0}},
         true},
        {"held too long",
         {F::startKey},
         {{0, T::flagsChanged, command, M}, {0.4, T::flagsChanged, command, 0}},
         false},
        {"the fix is off", {}, {{0, T::flagsChanged, command, M}, {0.1, T::flagsChanged, command, 0}}, false},
        {"command with a key",
         {F::startKey},
         {{0, T::flagsChanged, command, M},
          {0.05, T::keyDown, mac::KeyCode::c, M},
          {0.1, T::flagsChanged, command, 0}},
         false},
        {"command with the wheel",
         {F::startKey},
         {{0, T::flagsChanged, command, M}, {0.05, T::scrollWheel, 0, M}, {0.1, T::flagsChanged, command, 0}},
         false},
        {"command with a right click",
         {F::startKey},
         {{0, T::flagsChanged, command, M},
          {0.05, T::rightMouseDown, 0, M},
          {0.08, T::rightMouseUp, 0, M},
          {0.1, T::flagsChanged, command, 0}},
         false},
        {"command with a click",
         {F::startKey},
         {{0, T::flagsChanged, command, M},
          {0.05, T::leftMouseDown, 0, M},
          {0.1, T::flagsChanged, command, 0}},
         false},
        {"command with shift",
         {F::startKey},
         {{0, T::flagsChanged, command, M},
          {0.05, T::flagsChanged, mac::KeyCode::leftShift, M | S},
          {0.1, T::flagsChanged, command, S}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::Road road;
        for (F f : row.fixes)
            road.env.setOn(f);
        const mac::Date start = now();
        for (const Timed& e : row.in) {
            mac::Event event = made(e);
            road.dispatcher.handle(e.type, event, start + e.at);
        }
        // Exactly one, so a tap counted twice fails as well as one not counted.
        const bool counted = std::count(road.env.uses.begin(), road.env.uses.end(), Fix::startKey) == 1;
        EXPECT_EQ(counted, row.opensSearch);
        EXPECT_EQ(road.env.queued.size(), row.opensSearch ? 1u : 0u);
    }
}

// What the user holds down is followed for the self-test's input lock, which lets the releases
// of those go through; Corvalen's own presses are not the user's.
TEST_F(PointerRoadTest, KeysAndButtonsHeldDownAreFollowedButNotCorvalensOwn) {
    test::Road road;
    // A reference, so the checks below see the state as it is after each send.
    const auto& held = road.dispatcher.heldInput();
    // The mark in sourceUserData tells whose event it is. It is written on every event, with 0 for
    // the user's own input.
    auto send = [this, &road](const Timed& e, int64_t mark = 0) {
        mac::Event event = made(e);
        event.setIntegerValue(mac::EventField::sourceUserData, mark);
        road.dispatcher.handle(e.type, event, now());
    };
    send({0, T::keyDown, mac::KeyCode::a});
    send({0, T::leftMouseDown});
    send({0, T::keyDown, mac::KeyCode::v}, selfMadeMark);
    send({0, T::keyDown, mac::KeyCode::c}, ownKeystrokeMark);
    EXPECT_TRUE(held.keys().test(mac::KeyCode::a));
    // Button 0 is the left one.
    EXPECT_TRUE(held.buttons().test(0));
    EXPECT_FALSE(held.keys().test(mac::KeyCode::v));
    EXPECT_FALSE(held.keys().test(mac::KeyCode::c));
    send({0.1, T::keyUp, mac::KeyCode::a});
    send({0.1, T::leftMouseUp});
    // The two marked presses get no release here, so this also fails if either had been taken in
    // as held.
    EXPECT_TRUE(held.keys().none());
    EXPECT_TRUE(held.buttons().none());
}

TEST_F(PointerRoadTest, TheWheelScrollsTheWindowsWayWhileTheTrackpadStaysNatural) {
    struct Row {
        const char* name;
        bool fixOn;
        bool natural;
        bool trackpad;
        // The line delta expected after handling. The input is -1, so 1 means reversed and -1
        // untouched; it also serves as the sign for the other two deltas.
        int64_t deltaOut;
    };
    const std::vector<Row> rows = {
        {"a wheel is reversed under natural scrolling", true, true, false, 1},
        {"a trackpad is left natural", true, true, true, -1},
        {"without natural scrolling nothing changes", true, false, false, -1},
        {"with the fix off nothing changes", false, true, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::Road road;
        if (row.fixOn)
            road.env.setOn(F::mouseScroll);
        road.env.natural = row.natural;
        auto event = mac::Event::scrollWheel(nullptr, mac::ScrollUnit::line, -1);
        // A wheel's point and fixed-point deltas may carry fractions; they turn with the lines.
        event.setDoubleValue(mac::EventField::scrollPointDeltaAxis1, -2.5);
        // The second axis is set as well, to show that the reversal isn't limited to the first.
        event.setDoubleValue(mac::EventField::scrollFixedPtDeltaAxis2, -0.75);
        // A scroll phase other than zero is what makes the event a trackpad's; a plain wheel
        // leaves it unset.
        if (row.trackpad)
            event.setIntegerValue(mac::EventField::scrollPhase, 1);
        // The scroll must be passed on, not dropped: the reversal is written into this same event,
        // which is read below.
        ASSERT_TRUE(road.dispatcher.handle(T::scrollWheel, event, now()));
        EXPECT_EQ(event.integerValue(mac::EventField::scrollDeltaAxis1), row.deltaOut);
        // Reversed, -2.5 becomes 2.5 * 1 = 2.5; untouched, it stays 2.5 * -1 = -2.5. Binary
        // floating point holds 2.5 and 0.75 exactly, so comparing for equality is sound.
        EXPECT_EQ(event.doubleValue(mac::EventField::scrollPointDeltaAxis1), 2.5 * row.deltaOut);
        EXPECT_EQ(event.doubleValue(mac::EventField::scrollFixedPtDeltaAxis2), 0.75 * row.deltaOut);
        EXPECT_EQ(road.env.uses.size(), row.deltaOut == 1 ? 1u : 0u);
    }
}

// The use counter keeps one use per two seconds of scrolling: every reversed scroll is
// reversed, but only the first of each burst is offered to it.
TEST_F(PointerRoadTest, AStreamOfReversedScrollsOffersOneUsePerBurst) {
    test::Road road;
    road.env.setOn(F::mouseScroll);
    const mac::Date start = now();
    int reversed = 0;
    std::vector<double> offered;
    // The two seconds run from the last offered use, not from the last scroll: 2.0 is offered
    // though 1.9 came just before it. 2.1 and 3.9 fall within two seconds of 2.0, and 4.5 is 2.5
    // seconds after it.
    for (double at : {0.0, 0.5, 1.9, 2.0, 2.1, 3.9, 4.5}) {
        auto event = mac::Event::scrollWheel(nullptr, mac::ScrollUnit::line, -1);
        // The uses noted so far; if the list grows during handle(), this scroll was offered.
        const size_t before = road.env.uses.size();
        ASSERT_TRUE(road.dispatcher.handle(T::scrollWheel, event, start + at));
        reversed += event.integerValue(mac::EventField::scrollDeltaAxis1) == 1;
        if (road.env.uses.size() > before)
            offered.push_back(at);
    }
    EXPECT_EQ(reversed, 7);
    EXPECT_EQ(offered, (std::vector<double>{0.0, 2.0, 4.5}));
}

TEST_F(PointerRoadTest, TheWheelTurnsTheVolumeOverTheMenuBarOrWithControlOption) {
    struct Scroll {
        double at;
        uint64_t flags;
        int32_t lines;
        bool trackpad = false;
    };
    struct Row {
        const char* name;
        bool overMenuBar;
        std::vector<Scroll> in;
        // Scrolls withheld from the application. This can exceed the steps: in the 65 millisecond
        // row the scroll at 0.03 s comes 30 ms after the first and makes no step, but is still
        // dropped; the one at 0.1 s steps again.
        size_t dropped;
        // Volume steps, each seen as one queued entry and one use. A scroll of -2 lines still
        // makes a single step.
        size_t steps;
    };
    const std::vector<Row> rows = {
        {"over the menu bar", true, {{0, 0, 1}}, 1, 1},
        {"steps at most every 65 milliseconds", true, {{0, 0, 1}, {0.03, 0, 1}, {0.1, 0, 1}}, 3, 2},
        {"anywhere with control and option", false, {{0, C | O, -2}}, 1, 1},
        {"elsewhere the wheel scrolls", false, {{0, 0, 1}}, 0, 0},
        {"a trackpad is left alone", true, {{0, 0, 1, true}}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::Road road;
        road.env.setOn(F::wheelVolume);
        road.env.setOverMenuBar(row.overMenuBar);
        size_t dropped = 0;
        const mac::Date start = now();
        for (const Scroll& s : row.in) {
            auto event = mac::Event::scrollWheel(nullptr, mac::ScrollUnit::line, s.lines);
            event.setFlags(s.flags);
            if (s.trackpad)
                event.setIntegerValue(mac::EventField::scrollPhase, 1);
            if (!road.dispatcher.handle(T::scrollWheel, event, start + s.at))
                ++dropped;
        }
        EXPECT_EQ(dropped, row.dropped);
        EXPECT_EQ(road.env.queued.size(), row.steps);
        EXPECT_EQ(road.env.uses.size(), row.steps);
    }
}

// A stand-in for the modifier-drag grab: a left or right press with Control and Option is taken
// and the pointer held until a press or release ends the hold.
struct GrabStandIn : PointerWatcher {
    // Set by a taken press and cleared by heldEnd(); the dispatcher learns of it through
    // holdsPointer().
    bool holding = false;
    int heldDrags = 0;
    PressDecision pressed(const ButtonPress& press, InputEnvironment&) override {
        // Buttons 0 and 1 qualify, and both modifiers must be down: with Control alone the masked
        // flags are C, not C | O, and the press passes.
        if (press.button > 1 || (press.flags & (C | O)) != (C | O))
            return PressDecision::pass();
        holding = true;
        return PressDecision::taken({});
    }
    Follows follows() const override { return {.holds = true}; }
    bool holdsPointer() const override { return holding; }
    void heldDrag(mac::Point) override { ++heldDrags; }
    void heldEnd(mac::Point) override { holding = false; }
};

// Every release and drag whose press an application saw reaches it, and none whose press it did
// not, whatever grab started or ended meanwhile.
TEST_F(PointerRoadTest, AGrabKeepsOnlyTheButtonsItTook) {
    const T lDown = T::leftMouseDown, lUp = T::leftMouseUp, lDrag = T::leftMouseDragged;
    const T rDown = T::rightMouseDown, rUp = T::rightMouseUp, rDrag = T::rightMouseDragged;
    struct Row {
        const char* name;
        std::vector<Timed> in;
        // The types handle() let through, in order; whatever else is in the vector must have been
        // dropped.
        std::vector<T> passed;
    };
    // In the second row the left press is taken, and the right press, with Control alone, ends the
    // hold and passes. The left drag at 0.3 s and release at 0.5 s are still dropped although
    // nothing is held by then, while the right button's drag and release pass: the button's own
    // press decides, not the current hold.
    const std::vector<Row> rows = {
        {"a grab by one button lets another's release through",
         {{0, lDown},
          {0.1, rDown, 0, C | O},
          {0.2, rDrag, 0, C | O},
          {0.3, lUp, 0, C | O},
          {0.4, rUp, 0, C | O}},
         {lDown, lUp}},
        {"a taken button keeps its drags and release after another press ended the grab",
         {{0, lDown, 0, C | O},
          {0.1, lDrag, 0, C},
          {0.2, rDown, 0, C},
          {0.3, lDrag, 0, C},
          {0.4, rDrag, 0, C},
          {0.5, lUp, 0, C},
          {0.6, rUp, 0, C}},
         {rDown, rDrag, rUp}},
        {"a grab's own button comes up dropped",
         {{0, lDown, 0, C | O},
          {0.1, lDrag, 0, C | O},
          {0.2, lUp, 0, C | O},
          {0.3, lDown},
          {0.4, lDrag},
          {0.5, lUp}},
         {lDown, lDrag, lUp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::Road road;
        GrabStandIn grab;
        road.dispatcher.addPointerWatcher(grab);
        std::vector<T> passed;
        const mac::Date start = now();
        for (const Timed& e : row.in) {
            mac::Event event = made(e);
            if (e.type == rDown || e.type == rUp || e.type == rDrag)
                event.setIntegerValue(mac::EventField::mouseButtonNumber, 1);
            if (road.dispatcher.handle(e.type, event, start + e.at))
                passed.push_back(e.type);
        }
        EXPECT_EQ(passed, row.passed);
        EXPECT_FALSE(grab.holding);
        // Every press in the rows has its release, so by the end no button may still be waiting
        // for one.
        EXPECT_FALSE(road.dispatcher.pendingReleases().isPending(0));
        EXPECT_FALSE(road.dispatcher.pendingReleases().isPending(1));
    }
}

}  // namespace
}  // namespace cv
