#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "main/placement/KeepOnTop.h"
#include "platform/KeyCodes.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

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
    ASSERT_EQ(editor.keys.size(), 4u);
    EXPECT_EQ(editor.keys[2].userData(), ownKeystrokeMark);
}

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
