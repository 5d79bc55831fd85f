/*
 * Checks synthetic key events as they travel through the event stream. The fixture tests launch
 * the app first and only then add listen-only taps, so that a head tap lands in front of the app's
 * tap and a tail tap behind it. Events are posted, the scene settles, and what the taps recorded
 * is compared with what was posted. The last test needs no scene: it rewrites an event directly
 * and compares the marker values.
 */
#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/keys/StartKey.h"
#include "main/placement/KeepOnTop.h"
#include "platform/KeyCodes.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

// One key event as a tap saw it. The defaulted comparison covers all four fields, so comparing two
// lists checks order, count, flags and marker at once.
struct Seen {
    mac::EventType type;
    uint16_t code;
    uint64_t flags;
    int64_t mark;
    bool operator==(const Seen&) const = default;
};

class PostedKeysTest : public test::AppScene {};

TEST_F(PostedKeysTest, PostedKeysPassBothEndsOfTheStreamWithTheirMarker) {
    launch();
    ASSERT_NE(eventTap(), nullptr);
    auto& editor = scene->launch("com.example.editor", "Editor");
    scene->openWindow(editor, "Untitled", {100, 100, 400, 300});

    using T = mac::EventType;
    mac::EventMask keys = mac::eventMaskBit(T::keyDown) | mac::eventMaskBit(T::keyUp);
    std::vector<Seen> head, tail;
    // The returned callback keeps a reference to the list, so the list must outlive the tap;
    // `head` and `tail` are declared before the taps and are therefore destroyed after them.
    auto record = [](std::vector<Seen>& into) {
        return [&into](T type, const mac::Event& e) -> std::optional<mac::Event> {
            into.push_back({type, e.keyCode(), e.flags(), e.integerValue(mac::EventField::sourceUserData)});
            return e;
        };
    };
    // A tap inserted after Corvalen's sits before it at the head; the tail tap sees what passed.
    auto before =
        mac::EventTap::create(mac::TapPlacement::headInsert, mac::TapKind::listenOnly, keys, record(head));
    auto after =
        mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly, keys, record(tail));

    uint64_t cmdShift = Flag::command | Flag::shift;
    postKeystroke(mac::KeyCode::b, Flag::command);
    postOwnKeystroke(mac::KeyCode::v, cmdShift);
    scene->settle();

    std::vector<Seen> expected = {
        {T::keyDown, mac::KeyCode::b, Flag::command, selfMadeMark},
        {T::keyUp, mac::KeyCode::b, Flag::command, selfMadeMark},
        {T::keyDown, mac::KeyCode::v, cmdShift, ownKeystrokeMark},
        {T::keyUp, mac::KeyCode::v, cmdShift, ownKeystrokeMark},
    };
    EXPECT_EQ(head, expected);
    EXPECT_EQ(tail, expected);
    // Stops here on a wrong count, since index 2, the key-down of V after B's down and up, would
    // otherwise be out of range.
    ASSERT_EQ(editor.keys.size(), 4u);
    EXPECT_EQ(editor.keys[2].userData(), ownKeystrokeMark);
}

// The live tap times events by their own stamps, not by when they reach it: a Command press and
// release stamped 1 s apart are no tap even when both arrive at once, and 0.1 s apart they are.
TEST_F(PostedKeysTest, TheTapTimesACommandTapByTheEventsOwnStamps) {
    launch();
    ASSERT_NE(eventTap(), nullptr);
    setOn(Fix::startKey, true);
    using T = mac::EventType;
    int searches = 0;
    auto watch =
        mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly,
                              mac::eventMaskBit(T::keyDown), [&searches](T, const mac::Event& e) {
                                  // Only key-downs reach this tap, so one search counts once; the
                                  // flags must be exactly Command.
                                  if (e.keyCode() == mac::KeyCode::space && e.flags() == Flag::command)
                                      ++searches;
                                  return std::optional<mac::Event>(e);
                              });
    // Nonzero flags make a press and zero a release; the type is then changed because a modifier
    // key reports flagsChanged, not keyDown or keyUp.
    auto commandChange = [](uint64_t flags, mac::Date stamp) {
        auto e = mac::Event::keyboard(nullptr, mac::KeyCode::leftCommand, flags != 0);
        e.setType(T::flagsChanged);
        e.setFlags(flags);
        e.setTimestamp(stamp);
        return e;
    };
    for (double apart : {1.0, 0.1}) {
        const mac::Date now = mac::mainLoop().now();
        mac::postEvent(commandChange(Flag::command, now - apart));
        mac::postEvent(commandChange(0, now));
        scene->settle();
        // `searches` is never reset, so the order matters: 1.0 s leaves it at 0, then 0.1 s raises
        // it to 1. Reversed, the 1.0 s pass would still find 1.
        EXPECT_EQ(searches, apart < StartKey::tapLimit ? 1 : 0) << apart << " s apart";
        scene->wait(1);
    }
}

// Shift+Command+C becomes Command+Home: Shift must be gone, which merging the flags would not
// achieve. The three markers must differ for a reader of the field to tell them apart.
TEST(PostedEvents, RemapReplacesFlagsWhole) {
    auto e = mac::Event::keyboard(nullptr, mac::KeyCode::c, true);
    e.setFlags(Flag::shift | Flag::command);
    remap(e, mac::KeyCode::home, Flag::command);
    EXPECT_EQ(e.keyCode(), mac::KeyCode::home);
    EXPECT_EQ(e.flags(), Flag::command);
    EXPECT_NE(selfMadeMark, ownKeystrokeMark);
    EXPECT_NE(KeepOnTop::passedScrollMark, selfMadeMark);
    EXPECT_NE(KeepOnTop::passedScrollMark, ownKeystrokeMark);
}

}  // namespace
}  // namespace cv
