// The person's keyboard and mouse as the simulated Mac's hardware input.
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <optional>

#include "platform/Preferences.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/viewer/HostInput.h"
#include "platform/sim/viewer/HostKeys.h"

namespace {

using mac::sim::HostKey;
using mac::sim::hostKey;

// Each row goes through hostKey on its own, and both kind and code must match. The codes alone are
// ambiguous: 0 is the code of the A key and also of volume up.
TEST(HostKeys, MapPhysicalKeysToMacKeys) {
    struct Row {
        int scancode;
        // Exchanges the Alt and GUI keys: left Alt gives 58 without it and 55 with it, left GUI
        // the reverse.
        bool swap;
        HostKey::Kind kind;
        uint16_t code;
    } rows[] = {
        {SDL_SCANCODE_A, false, HostKey::Kind::key, 0},
        {SDL_SCANCODE_GRAVE, false, HostKey::Kind::key, 50},
        {SDL_SCANCODE_NONUSBACKSLASH, false, HostKey::Kind::key, 10},  // the section key
        {SDL_SCANCODE_HOME, false, HostKey::Kind::key, 115},
        {SDL_SCANCODE_END, false, HostKey::Kind::key, 119},
        {SDL_SCANCODE_DELETE, false, HostKey::Kind::key, 117},
        {SDL_SCANCODE_PAGEDOWN, false, HostKey::Kind::key, 121},
        {SDL_SCANCODE_PRINTSCREEN, false, HostKey::Kind::key, 105},  // F13
        {SDL_SCANCODE_F4, false, HostKey::Kind::key, 118},
        {SDL_SCANCODE_F19, false, HostKey::Kind::key, 80},
        {SDL_SCANCODE_LCTRL, false, HostKey::Kind::modifier, 59},
        {SDL_SCANCODE_LALT, false, HostKey::Kind::modifier, 58},
        {SDL_SCANCODE_LGUI, false, HostKey::Kind::modifier, 55},
        {SDL_SCANCODE_LALT, true, HostKey::Kind::modifier, 55},
        {SDL_SCANCODE_LGUI, true, HostKey::Kind::modifier, 58},
        {SDL_SCANCODE_CAPSLOCK, false, HostKey::Kind::capsLock, 57},
        {SDL_SCANCODE_VOLUMEUP, false, HostKey::Kind::volume, 0},
        {SDL_SCANCODE_MUTE, false, HostKey::Kind::volume, 7},
    };
    for (const Row& r : rows) {
        auto key = hostKey(r.scancode, r.swap);
        // Stops the test on an empty result, which the next two lines would otherwise dereference.
        // The scancode in the message tells which row failed.
        ASSERT_TRUE(key) << r.scancode;
        EXPECT_EQ(key->kind, r.kind) << r.scancode;
        EXPECT_EQ(key->code, r.code) << r.scancode;
    }
    // A key with no Mac counterpart gives an empty result, not code 0, which would type an A.
    EXPECT_FALSE(hostKey(SDL_SCANCODE_UNKNOWN, false));
    EXPECT_FALSE(hostKey(SDL_SCANCODE_APPLICATION, false));
}

// One application with one window on a 1440 by 900 screen, driven through the host input. The
// window covers (200, 200), the point at which the tests click and scroll, so those events reach
// this application's lists.
class HostInputTest : public ::testing::Test {
  protected:
    HostInputTest() {
        scene.addScreen(1440, 900);
        app = &scene.launch("com.example.app", "App");
        window = scene.openWindow(*app, "Doc", {100, 100, 400, 300});
    }
    // The simulated Mac's preferences (the scrolling setting) live in a home of the test's own.
    mac::sim::TemporaryHome home;
    // Declared after the home so that it is built once the home exists and destroyed before it
    // goes.
    mac::sim::Scene scene;
    mac::sim::GenericApp* app = nullptr;
    uint32_t window = 0;
    // Must stay below the scene, whose HID its initialiser uses: members are built in the order of
    // their declaration.
    mac::sim::HostInput input{scene.hid(), false};
};

// Seven calls must give exactly five events: control down, A down, A's repeat, A up, control up.
// The last two calls add nothing.
TEST_F(HostInputTest, KeysGoInWithModifiersAndRepeatsAndUnknownKeysAreIgnored) {
    input.key(SDL_SCANCODE_LCTRL, true, false);
    input.key(SDL_SCANCODE_A, true, false);
    input.key(SDL_SCANCODE_A, true, true);
    input.key(SDL_SCANCODE_A, false, false);
    input.key(SDL_SCANCODE_LCTRL, false, false);
    input.key(SDL_SCANCODE_APPLICATION, true, false);
    input.key(SDL_SCANCODE_B, false, false);  // a release whose press went elsewhere
    // Events are read only after the scene has settled, so that what was put in has reached the
    // application.
    scene.settle();
    ASSERT_EQ(app->keys.size(), 5u);
    EXPECT_EQ(app->keys[0].type(), mac::EventType::flagsChanged);
    EXPECT_EQ(app->keys[1].flags() & mac::EventFlag::control, mac::EventFlag::control);
    EXPECT_EQ(app->keys[1].integerValue(mac::EventField::keyboardAutorepeat), 0);
    EXPECT_EQ(app->keys[2].integerValue(mac::EventField::keyboardAutorepeat), 1);
    EXPECT_EQ(app->keys[3].type(), mac::EventType::keyUp);
    EXPECT_EQ(app->keys[4].flags() & mac::EventFlag::control, 0u);
}

TEST_F(HostInputTest, LosingTheFocusReleasesEveryHeldKeyAndButton) {
    input.key(SDL_SCANCODE_LSHIFT, true, false);
    input.key(SDL_SCANCODE_X, true, false);
    input.mouseButton(1, true, 1, {200, 200});
    scene.settle();
    // Modifiers, ordinary keys and mouse buttons count together: Shift, X and the button make
    // three.
    EXPECT_EQ(input.heldCount(), 3u);
    input.releaseAll();
    scene.settle();
    EXPECT_EQ(input.heldCount(), 0u);
    EXPECT_EQ(scene.hid().modifierFlags() & mac::EventFlag::shift, 0u);
    ASSERT_GE(app->keys.size(), 3u);
    // X's release is second to last, so one more key event follows it. The mouse button's release
    // is looked up in the separate mouse list.
    EXPECT_EQ(app->keys[app->keys.size() - 2].type(), mac::EventType::keyUp);
    EXPECT_EQ(app->keys[app->keys.size() - 2].keyCode(), 7);
    EXPECT_EQ(app->mouse.back().type(), mac::EventType::leftMouseUp);
}

TEST_F(HostInputTest, AWheelScrollsByLinesAndATouchpadContinuously) {
    // Whole notches come first and exact amounts after them. Two whole notches make a line scroll;
    // 0.4 with no whole notch makes a continuous one.
    input.scroll(2, 0, 2.0, 0, {200, 200});
    input.scroll(0, 0, 0.4, 0, {200, 200});
    scene.settle();
    ASSERT_EQ(app->scrolls.size(), 2u);
    EXPECT_EQ(app->scrolls[0].integerValue(mac::EventField::scrollIsContinuous), 0);
    // The fresh home sets no scrolling direction, so the natural default turns 2 notches into -2.
    EXPECT_EQ(app->scrolls[0].integerValue(mac::EventField::scrollDeltaAxis1), -2);
    EXPECT_EQ(app->scrolls[1].integerValue(mac::EventField::scrollIsContinuous), 1);
    EXPECT_EQ(app->scrolls[1].integerValue(mac::EventField::scrollPhase), 1);
    scene.wait(0.3);  // the smooth scroll ends when nothing more comes
    ASSERT_EQ(app->scrolls.size(), 3u);
    EXPECT_EQ(app->scrolls[2].integerValue(mac::EventField::scrollPhase), 4);
}

// The wheel turns as the simulated Mac's scrolling setting says, before any tap sees it: with
// natural scrolling (the default) a notch away from the person is a negative, inverted delta;
// without it the classic positive one.
TEST_F(HostInputTest, TheWheelFollowsTheSimulatedMacsScrollingSetting) {
    struct Row {
        // No value means that the preference is removed, which tests the default.
        std::optional<bool> natural;
        int notches;
        int64_t delta;
        bool inverted;
    } rows[] = {
        {std::nullopt, 1, -1, true}, {std::nullopt, -3, 3, true}, {true, 2, -2, true},
        {false, 2, 2, false},        {false, -1, -1, false},
    };
    for (const Row& r : rows) {
        // The scene and the input serve all rows, so each row sets or removes the preference;
        // otherwise the previous row's value would carry over.
        auto global = mac::Preferences::global();
        if (r.natural)
            global.set("com.apple.swipescrolldirection", *r.natural);
        else
            global.remove("com.apple.swipescrolldirection");
        // Drops the previous row's event, so that the count of one below speaks for this row
        // alone.
        app->scrolls.clear();
        input.scroll(r.notches, 0, r.notches, 0, {200, 200});
        scene.settle();
        ASSERT_EQ(app->scrolls.size(), 1u);
        EXPECT_EQ(app->scrolls[0].integerValue(mac::EventField::scrollDeltaAxis1), r.delta) << r.notches;
        EXPECT_EQ(app->scrolls[0].directionInvertedFromDevice(), r.inverted) << r.notches;
    }
}

}  // namespace
