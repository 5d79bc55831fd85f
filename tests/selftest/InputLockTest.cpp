// The self-test's input lock as event vectors: events in, the lock's state, events out.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/core/app/SelfTestState.h"
#include "main/core/keys/PostedEvents.h"
#include "main/selftest/InputLock.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"

namespace cv {
namespace {

using T = mac::EventType;

// Each test describes input as rows of In, which make() turns into platform events and feed() puts
// through an InputLock, giving one pass-or-drop answer per row to compare with a literal vector.
// The fixture holds what the lock is built on: the run state that shows a stop, the input held
// down, and the notes. Rows carry their own times, which feed() adds to start, while the time
// limit and the delayed note need the main loop itself to run. A lock not yet started lets events
// pass, so a test can feed input before start() to set up what the user already holds.
struct In {
    double at;  // seconds after the lock started
    T type;
    int64_t code = 0;
    int64_t mark = 0;
    bool repeat = false;
    uint64_t flags = 0;
};

mac::Event make(const In& in) {
    mac::Event event;
    if (in.type == T::keyDown || in.type == T::keyUp || in.type == T::flagsChanged) {
        event = mac::Event::keyboard(nullptr, static_cast<uint16_t>(in.code), in.type == T::keyDown);
        // The factory's flag can only say down or up, so a flagsChanged event is built as an up
        // and gets its real type here.
        event.setType(in.type);
    } else {
        // Every type that is not a key comes here, scrollWheel too; the fixed position does not
        // matter to these tests.
        event = mac::Event::mouse(nullptr, in.type, {10, 10}, mac::MouseButton::left);
    }
    // A mark of 0 stands for the user's own input. The lock tells Corvalen's events apart by this
    // field.
    event.setIntegerValue(mac::EventField::sourceUserData, in.mark);
    event.setIntegerValue(mac::EventField::keyboardAutorepeat, in.repeat ? 1 : 0);
    event.setFlags(in.flags);
    return event;
}

class InputLockTest : public ::testing::Test {
  protected:
    void SetUp() override { mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>()); }
    // The next fixture reads its start member while it is constructed, before its SetUp() runs, so
    // the loop is renewed here as well.
    void TearDown() override { mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>()); }

    // Feeds the events to a lock started at time 0 as the tap does: what passes the lock is
    // followed as held or let go. Answers which passed.
    std::vector<bool> feed(InputLock& lock, const std::vector<In>& events) {
        std::vector<bool> passed;
        for (const auto& in : events) {
            const mac::Event event = make(in);
            // blocks() is asked only while the lock is shut. It gets the row's time rather than
            // the loop's, so a row at 1.9 counts as 1.9 s without the clock moving.
            const bool pass =
                !(lock.isShut() && lock.blocks(in.type, event, mac::Date{start.sinceEpoch + in.at}));
            // Dropped events and those with Corvalen's own mark leave held alone, so it lists just
            // the user's presses that got past the lock.
            if (pass && !carriesOwnMark(event)) {
                if (in.type == T::keyDown || in.type == T::keyUp)
                    held.keyChanged(event.keyCode(), in.type == T::keyDown);
                else if (in.type == T::leftMouseDown || in.type == T::leftMouseUp)
                    held.buttonChanged(0, in.type == T::leftMouseDown);
            }
            passed.push_back(pass);
        }
        return passed;
    }

    mac::Date start = mac::mainLoop().now();
    SelfTestState state;
    HeldInput held;
    std::vector<std::string> notes;
};

TEST_F(InputLockTest, DropsTheUsersInputAndLetsCorvalensOwnThrough) {
    InputLock lock(state, held, [&](const std::string& note) { notes.push_back(note); });
    EXPECT_EQ(feed(lock, {{0, T::keyDown, 0}}), std::vector<bool>{true}) << "off: everything passes";
    // Key 0 must be up when the lock starts: the release of a key held at that moment is let
    // through, but the keyUp at 0.2 is expected to be dropped.
    feed(lock, {{0, T::keyUp, 0}});
    lock.start(start, 0);
    // The five unmarked events are dropped and the three with Corvalen's marks pass. The last row
    // has a mark too, but 12345 is not one of them, so it is dropped like the user's.
    EXPECT_EQ(feed(lock,
                   {
                       {0.1, T::keyDown, 0},
                       {0.2, T::keyUp, 0},
                       {0.3, T::leftMouseDown},
                       {0.4, T::leftMouseUp},
                       {0.5, T::scrollWheel},
                       {0.6, T::keyDown, 0, selfMadeMark},
                       {0.7, T::keyUp, 0, ownKeystrokeMark},
                       {0.8, T::scrollWheel, 0, passedScrollMark},
                       {0.9, T::leftMouseDown, 0, 12345},
                   }),
              (std::vector<bool>{false, false, false, false, false, true, true, true, false}));
    EXPECT_TRUE(lock.isOn());
    lock.stop();
    EXPECT_FALSE(lock.isOn());
    EXPECT_EQ(feed(lock, {{1, T::keyDown, 0}}), std::vector<bool>{true});
}

TEST_F(InputLockTest, ThreeEscapePressesWithinTwoSecondsStopTheRun) {
    const auto esc = mac::KeyCode::escape;
    struct Row {
        const char* what;
        std::vector<In> events;
        bool stops;
    } rows[] = {
        {"at 0, 1 and 1.9 s", {{0, T::keyDown, esc}, {1, T::keyDown, esc}, {1.9, T::keyDown, esc}}, true},
        {"at 0, 1 and 2.0 s", {{0, T::keyDown, esc}, {1, T::keyDown, esc}, {2.0, T::keyDown, esc}}, false},
        {"2.0 s apart each", {{0, T::keyDown, esc}, {2, T::keyDown, esc}, {4, T::keyDown, esc}}, false},
        {"one held down that repeats",
         {{0, T::keyDown, esc},
          {0.5, T::keyDown, esc, 0, true},
          {0.6, T::keyDown, esc, 0, true},
          {0.7, T::keyUp, esc}},
         false},
        {"Corvalen's own presses",
         {{0, T::keyDown, esc, selfMadeMark},
          {0.1, T::keyDown, esc, selfMadeMark},
          {0.2, T::keyDown, esc, selfMadeMark}},
         false},
        {"a fourth after the stop",
         {{0, T::keyDown, esc}, {0.1, T::keyDown, esc}, {0.2, T::keyDown, esc}, {0.3, T::keyDown, esc}},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        state.stopped = false;
        notes.clear();
        // A press that passes after a stop is recorded as held, as the fourth one in the last row
        // is, so each row starts again with nothing held.
        held = {};
        InputLock lock(state, held, [&](const std::string& note) { notes.push_back(note); });
        lock.start(start, 0);
        const auto passed = feed(lock, row.events);
        EXPECT_EQ(state.stopped, row.stops);
        EXPECT_EQ(lock.isOn(), !row.stops);
        // The panel's note comes after the tap's callback, not inside it.
        EXPECT_TRUE(notes.empty());
        // The third press only queues its note on the main loop; draining the loop delivers it.
        mac::mainLoop().drain();
        EXPECT_EQ(notes,
                  row.stops ? std::vector<std::string>{"Stopping: you pressed Esc three times. Your keyboard "
                                                       "and mouse work again."}
                            : std::vector<std::string>{});
        for (size_t i = 0; i < passed.size(); ++i) {
            const bool own = row.events[i].mark != 0;
            // The press that completes the three, index 2, is itself still dropped. Only the last
            // row has an index 3, which comes after the stop and passes.
            const bool afterStop = row.stops && i >= 3;
            EXPECT_EQ(passed[i], own || afterStop) << "event " << i;
        }
    }
}

// Whoever saw a press before the lock must also see its release, or the key would seem stuck. Each
// held key or button gets one release through: key 0 passes at 0.3 and is dropped at 0.7. The
// first flagsChanged adds Control while Shift stays down, so it is dropped; the second, with no
// flags left, releases Shift and passes.
TEST_F(InputLockTest, KeysAndButtonsHeldWhenTheLockStartedAreReleased) {
    const uint64_t shift = mac::EventFlag::shift;
    InputLock lock(state, held, nullptr);
    // Before the run the user holds Shift, the A key and the left button.
    feed(lock, {{0, T::keyDown, 0}, {0, T::leftMouseDown}});
    // Shift goes in as flags because feed() records only key codes and the left button as held.
    lock.start(start, shift);
    EXPECT_EQ(
        feed(lock,
             {
                 {0.1, T::flagsChanged, mac::KeyCode::leftShift, 0, false, shift | mac::EventFlag::control},
                 {0.2, T::flagsChanged, mac::KeyCode::leftShift, 0, false, 0},
                 {0.3, T::keyUp, 0},
                 {0.4, T::leftMouseUp},
                 // Pressed and let go again while locked: both stay dropped.
                 {0.5, T::keyDown, 1},
                 {0.6, T::keyUp, 1},
                 {0.7, T::keyUp, 0},
             }),
        (std::vector<bool>{false, true, true, true, false, false, false}));
}

TEST_F(InputLockTest, LetsGoAfterTheTimeLimitWithoutStoppingTheRun) {
    InputLock lock(state, held, [&](const std::string& note) { notes.push_back(note); });
    lock.start(mac::mainLoop().now(), 0);
    // Stops one second short of the limit; the next run of two seconds ends one second past it.
    mac::mainLoop().runFor(InputLock::timeLimit - 1);
    EXPECT_TRUE(lock.isOn());
    mac::mainLoop().runFor(2);
    EXPECT_FALSE(lock.isOn());
    EXPECT_FALSE(state.stopped);
    EXPECT_EQ(notes, std::vector<std::string>{"Time limit reached: your keyboard and mouse work again."});
    // Escape no longer counts.
    const auto esc = mac::KeyCode::escape;
    // Three presses within 0.2 s would stop a run if the lock were still on.
    EXPECT_EQ(feed(lock, {{500, T::keyDown, esc}, {500.1, T::keyDown, esc}, {500.2, T::keyDown, esc}}),
              (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(state.stopped);
    // A new start clears an earlier stop.
    state.stopped = true;
    lock.start(mac::mainLoop().now(), 0);
    EXPECT_FALSE(state.stopped);
}

}  // namespace
}  // namespace cv
