/*
 * Presses snapping keys in a simulated desktop and compares the document's frame with the
 * rectangle DragSnap gives for the expected zone. PlacementScene puts the document at 200, 150
 * with size 600 × 400, and snapKey adds Control-Option to the arrow. The result of a key depends
 * on what earlier keys left behind, so the order of presses within a test matters. One test calls
 * WindowFrames::snap directly to look at the correction for windows that refuse the asked size.
 */
#include "tests/placement/PlacementScene.h"

namespace cv::test {
namespace {

using Z = DragSnap::Zone;
namespace K = mac::KeyCode;

class KeyboardSnap : public PlacementScene {};

TEST_F(KeyboardSnap, LeftHalfWithASettledTrace) {
    const mac::Rect start = frame(document);
    snapKey(K::left);
    EXPECT_EQ(frame(document), DragSnap::rect(Z::left, area()));
    // snapKey waits only 0.01 s; the trace's last two lines belong to 0.15 s and 0.60 s and need
    // this longer wait.
    scene->wait(1);
    const auto& trace = placement().snapMove.snapTrace();
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_EQ(trace[0], "app com.apple.TextEdit");
    EXPECT_EQ(trace[1], "start " + SnapMove::describe(start));
    EXPECT_EQ(trace[2], "target " + SnapMove::describe(DragSnap::rect(Z::left, area())));
    EXPECT_EQ(trace[3], "after set " + SnapMove::describe(DragSnap::rect(Z::left, area())));
    EXPECT_EQ(trace[4], "0.15s ok");
    EXPECT_EQ(trace[5], "0.60s ok");
    EXPECT_EQ(uses(Fix::snapping), 1);
}

TEST_F(KeyboardSnap, ArrowsWalkTheQuartersAndDownRestoresTheFirstFrame) {
    const mac::Rect start = frame(document);
    struct Step {
        uint16_t key;
        std::optional<Z> zone;  // none: the frame from before the first snap
    } steps[] = {{K::left, Z::left},
                 {K::up, Z::topLeft},
                 {K::down, Z::left},
                 {K::down, Z::bottomLeft},
                 {K::down, std::nullopt}};
    // No reset between steps: Down gives three results in a row because each starts from the zone
    // the step before left.
    for (const Step& s : steps) {
        snapKey(s.key);
        EXPECT_EQ(frame(document), s.zone ? DragSnap::rect(*s.zone, area()) : start)
            << (s.zone ? DragSnap::name(*s.zone) : "restored");
    }
    EXPECT_EQ(placement().memory.savedCount(), 0u);
    // Up fills, Up keeps it filled, Down restores.
    for (uint16_t key : {K::up, K::up})
        snapKey(key);
    EXPECT_EQ(frame(document), area());
    snapKey(K::down);
    EXPECT_EQ(frame(document), start);
    // Down with no saved frame does nothing.
    snapKey(K::down);
    EXPECT_EQ(frame(document), start);
}

TEST_F(KeyboardSnap, AWindowPushedUpByKeepOnScreenStillCountsAsItsZone) {
    // A minimum height of 500 exceeds half of a screen 900 high, so the bottom quarter can't be
    // met and the window has to move up to stay inside.
    windows().window(document)->spec.minSize = {300, 500};
    snapKey(K::left);
    snapKey(K::down);
    const mac::Rect a = area();
    EXPECT_EQ(frame(document), (mac::Rect{a.minX(), a.maxY() - 500, 720, 500}));
    // Up gives the left half only if the window still counts as bottom left; from no zone it would
    // fill the area.
    snapKey(K::up);
    EXPECT_EQ(frame(document), DragSnap::rect(Z::left, a));
}

TEST_F(KeyboardSnap, KeepOnScreenMovesOnlyTheSnappedSides) {
    const mac::Rect a = area();
    const double half = std::round(a.height() / 2);
    struct Row {
        Z zone;
        mac::Size minimum;
        // Only the origin, as the minimum decides the size. Top right with width 1000 would run
        // from 720 to 1720, 280 past the edge, so it starts at 440.
        mac::Point expected;
    } rows[] = {
        {Z::bottomLeft, {100, 500}, {a.minX(), a.maxY() - 500}},
        {Z::bottomLeft, {100, half + 2}, {a.minX(), a.maxY() - half}},  // within 2 points: not moved
        {Z::bottomRight, {100, 2000}, {a.maxX() - 720, a.minY()}},      // taller than the area
        {Z::topLeft, {1000, 100}, {a.minX(), a.minY()}},                // sticks out on the right
        {Z::topRight, {1000, 100}, {a.maxX() - 1000, a.minY()}},
    };
    for (const Row& r : rows) {
        auto& spec = windows().window(document)->spec;
        spec.minSize = r.minimum;
        const mac::Rect target = DragSnap::rect(r.zone, a);
        const mac::AXElement w =
            *mac::AXElement::application(editor->pid()).get<mac::AXElement>("AXFocusedWindow");
        // Empty until the callback runs, so a snap that never reports its end fails the assertion
        // below.
        std::optional<mac::Rect> ended;
        WindowFrames::snap(w, r.zone, target, a, true, [&](const mac::Rect& e) { ended = e; });
        scene->settle();
        ASSERT_TRUE(ended) << DragSnap::name(r.zone);
        EXPECT_EQ(ended->origin, r.expected) << DragSnap::name(r.zone);
        EXPECT_EQ(*ended, frame(document));
    }
}

TEST_F(KeyboardSnap, NoFocusedWindowSwallowsTheKeyAndMovesNothing) {
    auto& windowless = scene->launch("com.example.empty", "Empty");
    front(windowless);
    snapKey(K::left);
    // The keys that reached the application; a left arrow here would mean the shortcut was passed
    // on.
    for (const mac::Event& e : windowless.keys)
        EXPECT_NE(e.keyCode(), K::left);
    EXPECT_EQ(frame(document), (mac::Rect{200, 150, 600, 400}));
    EXPECT_TRUE(placement().snapMove.snapTrace().empty());
}

TEST_F(KeyboardSnap, MinimiseAllLeavesAccessoryApplicationsAndCorvalenAlone) {
    auto& other = scene->launch("com.example.other", "Other");
    const uint32_t otherWindow = open(other, "Other", {50, 50, 300, 200});
    auto& accessory = scene->launch("com.example.helper", "Helper");
    accessory.setActivationPolicy(mac::sim::ActivationPolicy::accessory);
    const uint32_t helperWindow = open(accessory, "Helper", {60, 60, 300, 200});
    front(*editor);
    scene->press(mac::KeyCode::d, Flag::control | Flag::option);
    scene->settle();
    EXPECT_TRUE(windows().window(document)->minimised);
    EXPECT_TRUE(windows().window(otherWindow)->minimised);
    EXPECT_FALSE(windows().window(helperWindow)->minimised);
    // Two windows were minimised, yet the use counts once.
    EXPECT_EQ(uses(Fix::minimiseAll), 1);
}

// The second screen is larger, so a zone carried across must be worked out anew, not just shifted.
class TwoScreens : public PlacementScene {
  protected:
    void SetUp() override {
        PlacementScene::SetUp();
        scene->addScreen(1920, 1080, mac::sim::Scene::Side::right);
        scene->settle();
    }
};

TEST_F(TwoScreens, ARightHalfMovesToTheRightHalfOfTheNextScreenAndNoFurther) {
    snapKey(K::right);
    snapKey(K::right, Flag::shift);
    EXPECT_EQ(frame(document), DragSnap::rect(Z::right, area(1)));
    snapKey(K::right, Flag::shift);
    EXPECT_EQ(frame(document), DragSnap::rect(Z::right, area(1)));
    // With Shift the arrow picks the screen, not the half: Left keeps the right half.
    snapKey(K::left, Flag::shift);
    EXPECT_EQ(frame(document), DragSnap::rect(Z::right, area(0)));
}

TEST_F(TwoScreens, AWindowInNoZoneKeepsItsRelativePlace) {
    const mac::Rect from = area(0), to = area(1);
    windows().setFrame(document, {from.minX() + 100, from.minY() + 50, 720, 500});
    snapKey(K::right, Flag::shift);
    const mac::Rect f = frame(document);
    // The share of free width is kept: 100 of 1440 − 720 = 720 becomes the same share of 1920 −
    // 720 = 1200.
    EXPECT_NEAR(f.minX(), to.minX() + 1200.0 * 100 / 720, 1e-9);  // about 166.7 in
    EXPECT_EQ(f.size, (mac::Size{720, 500}));
    // A window wider than the target screen is narrowed to it, at its left edge.
    windows().setFrame(document, {to.minX() + 10, to.minY() + 10, 1800, 600});
    snapKey(K::left, Flag::shift);
    EXPECT_EQ(frame(document).minX(), from.minX());
    EXPECT_EQ(frame(document).width(), from.width());
}

}  // namespace
}  // namespace cv::test
