/*
 * Sends keys, scrolls and volume presses through the simulated event stream and checks what taps,
 * the focused application and the host's own handler make of them. Events enter through postEvent,
 * through the scene's press and type helpers or by injection into hid(); the taps see them first,
 * and what a filter returns goes on to the process holding the key focus. The editor launched by
 * the fixture records its keys and scrolls, and those lists are where most checks end. They keep
 * growing within a test, so a test that counts twice has to clear them or count on. Time is
 * virtual, so delays and time-outs cost no real waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/EventTap.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/sim/Scene.h"

using namespace mac;
using mac::sim::Scene;

namespace {

// Leaves out flagsChanged, so a tap with this mask neither sees nor rewrites the modifier changes
// around a key. The notices that a tap was disabled arrive all the same.
constexpr EventMask kKeys = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp);

struct Seen {
    EventType type;
    uint16_t code;
    uint64_t flags;
    int64_t userData;
};

class EventStream : public ::testing::Test {
  protected:
    EventStream() {
        scene.addScreen(1440, 900);
        app = &scene.launch("com.example.editor", "Editor");
        scene.openWindow(*app, "Notes", {200, 200, 600, 400});
    }

    // Posts one key press from a source carrying `userData`.
    void postKey(uint16_t code, uint64_t flags, int64_t userData) {
        // The tag belongs to the source and has to be set before the events are made from it; the
        // tests read it back from each event.
        auto source = EventSource::create(EventSourceState::hidSystem);
        source->setUserData(userData);
        // One call posts a key-down and a key-up, which is why the tests expect two entries for
        // each key.
        for (bool down : {true, false}) {
            Event e = Event::keyboard(source.get(), code, down);
            e.setFlags(flags);
            postEvent(e);
        }
        scene.settle();
    }

    std::vector<Seen> appKeys() const {
        std::vector<Seen> out;
        for (const Event& e : app->keys)
            out.push_back({e.type(), e.keyCode(), e.flags(), e.userData()});
        return out;
    }

    Scene scene;
    sim::GenericApp* app = nullptr;
};

TEST_F(EventStream, PostedUserDataReachesBothTapsWhenTheirMasksTakeIt) {
    struct Case {
        EventMask listenMask;
        size_t listenSees;
    };
    // The active tap sees both events in each case. The listening tap sees them only when its mask
    // takes keys; with mouseMoved alone it sees none.
    for (Case c : {Case{kKeys, 2}, Case{eventMaskBit(EventType::mouseMoved), 0}}) {
        // Declared before the taps, whose callbacks refer to these lists, so that they outlive the
        // tap handles.
        std::vector<int64_t> active, listen;
        auto head = EventTap::create(TapPlacement::headInsert, TapKind::filter, kKeys,
                                     [&](EventType, const Event& e) -> std::optional<Event> {
                                         // Read by field number here and through userData() in the
                                         // other tap, so both ways of reading must give the same
                                         // tag.
                                         active.push_back(e.integerValue(EventField::sourceUserData));
                                         return e;
                                     });
        auto tail = EventTap::create(TapPlacement::tailAppend, TapKind::listenOnly, c.listenMask,
                                     [&](EventType, const Event& e) -> std::optional<Event> {
                                         listen.push_back(e.userData());
                                         return std::nullopt;  // ignored for a listen-only tap
                                     });
        ASSERT_TRUE(head && tail);
        postKey(0, 0, 0x5EED0001);
        EXPECT_EQ(active, (std::vector<int64_t>{0x5EED0001, 0x5EED0001}));
        EXPECT_EQ(listen.size(), c.listenSees);
        for (int64_t v : listen)
            EXPECT_EQ(v, 0x5EED0001);
        EXPECT_EQ(app->keys.size(), 2u) << "a listen-only tap cannot drop";
        // The editor is shared by both cases; without this the second would count four keys
        // instead of two.
        app->keys.clear();
    }
}

TEST_F(EventStream, TheFocusedAppReceivesWhatTheActiveTapMakesOfAKey) {
    // Control+C becomes Command+C; the key-down of Q is dropped and its key-up passes.
    auto tap = EventTap::create(TapPlacement::headInsert, TapKind::filter, kKeys,
                                [](EventType type, const Event& e) -> std::optional<Event> {
                                    if (e.keyCode() == 12 && type == EventType::keyDown)
                                        return std::nullopt;
                                    // A filter passes an event on by returning it, so the key-up
                                    // of Q goes through here untouched.
                                    if (e.keyCode() != 8)
                                        return e;
                                    Event out = e;
                                    // Replaces the whole flag word, so Control is gone and not
                                    // merely joined by Command.
                                    out.setFlags(EventFlag::command);
                                    return out;
                                });
    ASSERT_TRUE(tap);
    scene.press(8, EventFlag::control);
    scene.press(12);
    std::vector<std::tuple<EventType, uint16_t, uint64_t>> got;
    // Modifier changes are skipped because the tap's mask does not take them. Only bits 17 to 20
    // of the flags are compared, so other bits an event carries cannot upset the result.
    for (const Seen& s : appKeys())
        if (s.type != EventType::flagsChanged)
            got.push_back({s.type, s.code, s.flags & 0x1E0000});
    std::vector<std::tuple<EventType, uint16_t, uint64_t>> want{{EventType::keyDown, 8, EventFlag::command},
                                                                {EventType::keyUp, 8, EventFlag::command},
                                                                {EventType::keyUp, 12, 0}};
    EXPECT_EQ(got, want);
}

TEST_F(EventStream, AModifierHoldsWhileEitherOfItsKeysIsDown) {
    // Sends the same event for a press and a release: nothing in it says which is meant. The
    // stream has to work that out from the key codes it already holds down.
    auto modifierKey = [&](uint16_t code) {
        Event e = Event::keyboard(nullptr, code, true);
        e.setType(EventType::flagsChanged);
        scene.hid().inject(std::move(e));
        // The injected event must be handled before the flags are read, or the answer would
        // describe the state before it.
        mac::mainLoop().drain();
        return scene.hid().modifierFlags() & EventFlag::shift;
    };
    const uint16_t left = mac::KeyCode::leftShift, right = mac::KeyCode::rightShift;
    // The keys held after each of the four steps are left, then left and right, then right, then
    // none. Shift has to stay set through the third.
    EXPECT_TRUE(modifierKey(left)) << "left down";
    EXPECT_TRUE(modifierKey(right)) << "right down too";
    EXPECT_TRUE(modifierKey(left)) << "left up, right still down";
    EXPECT_FALSE(modifierKey(right)) << "both up";
}

TEST_F(EventStream, ASlowTapIsDisabledToldAndCanBeEnabledAgain) {
    // The callback below takes 0.8 seconds of virtual time, which is over this limit.
    scene.hid().setTapTimeout(0.5);
    std::shared_ptr<EventTap> tap;
    std::vector<EventType> told;
    bool slow = true;
    tap = EventTap::create(
        TapPlacement::headInsert, TapKind::filter, kKeys,
        [&](EventType type, const Event&) -> std::optional<Event> {
            // The notices come through the same callback as the keys. They have to be sorted out
            // first, or a notice would be taken for a key and advance the clock again.
            if (type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput) {
                told.push_back(type);
                return std::nullopt;
            }
            // Moves the clock instead of sleeping. The cast is unchecked, so it relies on the main
            // loop running on a VirtualClock here.
            if (slow)
                static_cast<VirtualClock&>(RunLoop::main().clock()).advance(0.8);
            return std::nullopt;  // wants every key dropped
        });
    ASSERT_TRUE(tap);
    // The callback answers that the key be dropped, but after the limit its answer no longer
    // counts: the key arrives and the tap is off.
    scene.keyDown(0);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(told, std::vector<EventType>{EventType::tapDisabledByTimeout});
    ASSERT_EQ(app->keys.size(), 1u) << "the system stops waiting and passes the key on";
    scene.keyUp(0);
    EXPECT_EQ(app->keys.size(), 2u) << "a disabled tap sees nothing";

    // Enabling alone would not be enough for the next check: the callback must be quick again too,
    // or it would time out once more and let the key through.
    tap->setEnabled(true);
    slow = false;
    scene.press(1);
    EXPECT_EQ(app->keys.size(), 2u) << "enabled again, the tap drops";

    scene.hid().disableTapsForUserInput();
    EXPECT_EQ(told.back(), EventType::tapDisabledByUserInput);
    EXPECT_FALSE(tap->isEnabled());
}

// A modal session begun by an event handler runs a nested loop that keeps the stream going: this
// process's handler takes the keys queued behind the one that began it and those that arrive
// meanwhile, in order; a tap's callback that waits so is given up on, as after its time-out.
TEST_F(EventStream, ANestedLoopInAHandlerKeepsTheStreamGoing) {
    sim::HostApp& host = scene.desktop().hostApp();
    // Kept so that the scene's own handler can be put back once the first half is done.
    const auto ownHandler = host.onKey;
    // Sends the keys to this process instead of the editor, so that host.onKey receives them.
    scene.desktop().setKeyFocusOverride(host.pid());
    std::vector<uint16_t> handled;
    auto escapeSeen = [&] { return std::find(handled.begin(), handled.end(), 53) != handled.end(); };
    // The person presses Escape a second into the session.
    auto pressEscapeLater = [&] {
        // The timer is put in the common modes because the loop it must fire in runs in the modal
        // panel mode.
        return RunLoop::main().scheduleTimer(
            1, false, [&](Timer&) { scene.hid().inject(Event::keyboard(nullptr, 53, true)); },
            RunLoopMode::common);
    };
    host.onKey = [&](const Event& e) {
        if (e.type() != EventType::keyDown)
            return;
        handled.push_back(e.keyCode());
        // Key 0 begins the session. The nested loop ends once Escape has been handled by this same
        // handler, re-entered from within, or after 60 seconds at the latest.
        if (e.keyCode() == 0) {
            auto escape = pressEscapeLater();
            RunLoop::main().runUntil(escapeSeen, 60, RunLoopMode::modalPanel);
            handled.push_back(999);  // the session ended
        }
    };
    // Both keys are queued before the loop runs, so key 1 is waiting when key 0 begins the
    // session. It is handled inside the session, Escape follows a second later, and only then is
    // 999 added. Had the session held up the stream, 999 would come before 1.
    scene.hid().inject(Event::keyboard(nullptr, 0, true));
    scene.hid().inject(Event::keyboard(nullptr, 1, true));
    scene.settle();
    EXPECT_EQ(handled, (std::vector<uint16_t>{0, 1, 53, 999}));
    // The replacement refers to this test's locals and the scene outlives them, so it must not
    // stay installed.
    host.onKey = ownHandler;
    // Gives the focus back to the editor, whose recorded keys the second half waits for.
    scene.desktop().setKeyFocusOverride(std::nullopt);

    std::vector<EventType> told;
    auto waiting = EventTap::create(TapPlacement::headInsert, TapKind::filter, kKeys,
                                    [&](EventType type, const Event& e) -> std::optional<Event> {
                                        if (type == EventType::tapDisabledByTimeout) {
                                            told.push_back(type);
                                            return std::nullopt;
                                        }
                                        // While the callback waits, key 2 is held back, so the key
                                        // that ends the wait can only be the Escape pressed a
                                        // second later.
                                        if (type == EventType::keyDown && e.keyCode() == 2) {
                                            auto escape = pressEscapeLater();
                                            RunLoop::main().runUntil([&] { return !app->keys.empty(); }, 60,
                                                                     RunLoopMode::modalPanel);
                                            return std::nullopt;  // too late: the key went on as it came
                                        }
                                        return e;
                                    });
    ASSERT_TRUE(waiting);
    // The wait ends as soon as this list holds a key, so it has to start empty.
    app->keys.clear();
    scene.keyDown(2);
    EXPECT_EQ(told, std::vector<EventType>{EventType::tapDisabledByTimeout});
    EXPECT_FALSE(waiting->isEnabled());
    std::vector<uint16_t> codes;
    for (const Event& e : app->keys)
        codes.push_back(e.keyCode());
    // Escape overtakes key 2, which follows once the tap is given up on, although its callback
    // returned nothing.
    EXPECT_EQ(codes, (std::vector<uint16_t>{53, 2}));
}

TEST_F(EventStream, TapsNeedAccessibilityTrust) {
    // Trust is checked when a tap is created: the same call gives nothing now and a tap once trust
    // is granted, with no new scene.
    scene.desktop().permissions().accessibilityTrusted = false;
    auto pass = [](EventType, const Event& e) -> std::optional<Event> { return e; };
    EXPECT_FALSE(EventTap::create(TapPlacement::headInsert, TapKind::filter, kKeys, pass));
    scene.desktop().permissions().accessibilityTrusted = true;
    auto tap = EventTap::create(TapPlacement::headInsert, TapKind::filter, kKeys, pass);
    ASSERT_TRUE(tap);
    tap->invalidate();
    EXPECT_FALSE(tap->isValid());
}

TEST_F(EventStream, EventsPostedFromATapReEnterAtTheHeadWithTheirUserData) {
    std::vector<std::pair<uint16_t, int64_t>> seen;
    auto tap = EventTap::create(TapPlacement::headInsert, TapKind::filter, eventMaskBit(EventType::keyDown),
                                [&](EventType, const Event& e) -> std::optional<Event> {
                                    seen.push_back({e.keyCode(), e.userData()});
                                    // Lets the posted key 11 through. Without this test each
                                    // posted key would post another, without end.
                                    if (e.keyCode() != 0)
                                        return e;
                                    auto source = EventSource::create(EventSourceState::hidSystem);
                                    source->setUserData(77);
                                    postEvent(Event::keyboard(source.get(), 11, true));
                                    // Drops the original, so the editor receives key 11 alone. The
                                    // tap itself sees both, first key 0 with no tag and then key
                                    // 11 with 77.
                                    return std::nullopt;
                                });
    scene.keyDown(0);
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, int64_t>>{{0, 0}, {11, 77}}));
    ASSERT_EQ(app->keys.size(), 1u);
    EXPECT_EQ(app->keys[0].keyCode(), 11);
}

TEST_F(EventStream, KeysGoToSystemUiHoldingTheFocusWhileAnotherAppIsFrontmost) {
    auto& search =
        scene.launch<sim::GenericApp>("com.example.search", "Search", sim::ActivationPolicy::accessory);
    // The override moves the key focus alone: both events of the press go to the search
    // application while the editor stays frontmost.
    scene.desktop().setKeyFocusOverride(search.pid());
    scene.press(0);
    EXPECT_EQ(scene.desktop().frontmostPid(), app->pid());
    EXPECT_EQ(search.keys.size(), 2u);
    EXPECT_TRUE(app->keys.empty());
}

TEST_F(EventStream, HardwareKeysCarryTheHeldModifiersAndTypedText) {
    scene.type("Hi");
    std::vector<std::string> typed;
    // Releases are recorded in the same list and would add entries of their own, so only key-downs
    // are read.
    for (const Event& e : app->keys)
        if (e.type() == EventType::keyDown)
            typed.push_back(e.text());
    EXPECT_EQ(typed, (std::vector<std::string>{"H", "i"}));
    EXPECT_EQ(app->keys[1].flags() & EventFlag::shift, EventFlag::shift);
    scene.press(123);  // left arrow
    // The flags are compared whole, which also shows that the Shift held for the capital H has
    // been let go.
    EXPECT_EQ(app->keys.back().flags(), EventFlag::numericPad | EventFlag::secondaryFn);
}

TEST_F(EventStream, VolumeKeysDriveTheVolumeAndNoTapSeesThem) {
    int tapped = 0;
    // The mask takes every event type, so a count of zero cannot be put down to the mask.
    auto tap = EventTap::create(TapPlacement::headInsert, TapKind::filter, ~EventMask{0},
                                [&](EventType, const Event& e) -> std::optional<Event> {
                                    ++tapped;
                                    return e;
                                });
    struct Case {
        int key;
        uint64_t flags;
        double start;
        double after;
    };
    const uint64_t fine = EventFlag::shift | EventFlag::option;
    // Key 0 raises the volume and key 1 lowers it, by a sixteenth: 0.5 becomes 0.5625 or 0.4375.
    // With Shift and Option the step is a quarter of that, 0.015625. At 1.0 and 0.0 the volume
    // stays where it is.
    for (Case c : {Case{0, 0, 0.5, 0.5625}, Case{1, 0, 0.5, 0.4375}, Case{0, fine, 0.5, 0.515625},
                   Case{0, 0, 1.0, 1.0}, Case{1, 0, 0.0, 0.0}}) {
        // Each case sets its own start, so no case depends on the one before.
        scene.desktop().volume = c.start;
        scene.pressVolumeKey(c.key, c.flags);
        EXPECT_DOUBLE_EQ(scene.desktop().volume, c.after) << c.key << " from " << c.start;
    }
    EXPECT_EQ(tapped, 0);
}

TEST_F(EventStream, ScrollEventsCarryTheirUnitsPhasesAndDirection) {
    scene.scrollLines({400, 400}, 3);
    scene.scrollPixels({400, 400}, 25, 2, true);
    ASSERT_EQ(app->scrolls.size(), 2u);
    // A wheel turn counts in whole lines, is not continuous and has no phase.
    const Event& wheel = app->scrolls[0];
    EXPECT_EQ(wheel.integerValue(EventField::scrollDeltaAxis1), 3);
    EXPECT_EQ(wheel.integerValue(EventField::scrollIsContinuous), 0);
    EXPECT_EQ(wheel.integerValue(EventField::scrollPhase), 0);
    // A pixel scroll is continuous, measures in points and carries the phase and the inverted
    // direction it was sent with.
    const Event& pad = app->scrolls[1];
    EXPECT_EQ(pad.integerValue(EventField::scrollIsContinuous), 1);
    EXPECT_DOUBLE_EQ(pad.doubleValue(EventField::scrollPointDeltaAxis1), 25);
    EXPECT_EQ(pad.integerValue(EventField::scrollPhase), 2);
    EXPECT_TRUE(pad.directionInvertedFromDevice());
}

}  // namespace
