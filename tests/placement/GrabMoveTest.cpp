/*
 * Holds modifier keys and drags inside the document window, then checks the frame, the pointer's
 * name, the trace and the usage count. A left drag moves the window and a right drag resizes it
 * from the edge or corner nearest the press, while other modifier sets and excluded applications
 * leave it alone. The modifiers must go down before the press and stay down until the release has
 * been handled, an order that the shared drag helper keeps.
 */
#include "tests/placement/PlacementScene.h"

namespace cv::test {
namespace {

class GrabMoveScene : public PlacementScene {
  protected:
    GrabMove& grab() { return placement().grabMove; }
    void grabDrag(mac::Point from, mac::Point to, uint64_t modifiers,
                  mac::MouseButton button = mac::MouseButton::left) {
        // The modifiers are held first so that the press already carries them, and let go last so
        // that the release does too.
        scene->holdModifiers(modifiers);
        pressAndDrag(from, to, 6, button);
        scene->mouseUp(to, button);
        scene->settle();
        scene->releaseModifiers(modifiers);
    }
};

TEST_F(GrabMoveScene, ControlOptionDragMovesWithoutSelectingText) {
    editor->view(document)->setText("hello world, a line of text to select");
    const mac::Rect f = frame(document);
    const mac::Point middle{f.midX(), f.midY()};
    grabDrag(middle, {middle.x + 120, middle.y + 80}, Flag::control | Flag::option);
    // The window starts at 200,150, so a drag by 120,80 takes it to 320,230 with its size
    // unchanged.
    EXPECT_EQ(frame(document), (mac::Rect{f.minX() + 120, f.minY() + 80, f.width(), f.height()}));
    // An empty selection shows that the text view did not treat the drag as its own.
    EXPECT_EQ(editor->view(document)->selection().length, 0);
    EXPECT_FALSE(grab().active());
    EXPECT_EQ(grab().lastTrace(),
              "move (pointer: closed hand) from 200,150 600\u00D7400 \u2192 320,230 600\u00D7400");
    EXPECT_EQ(uses(Fix::grabMove), 1);
}

TEST_F(GrabMoveScene, RightDragNearTheTopLeftResizesDownToTheSmallestSize) {
    // A document window that may be made as narrow as any window.
    windows().window(document)->spec.minSize = {0, 0};
    const mac::Rect f = frame(document);
    // Pulling the left edge 1000 points to the right asks for a width of 600 − 1000 = −400. The
    // width stops at 160 and the right edge stays put, so the left edge ends at 640.
    grabDrag({f.minX() + 20, f.minY() + 40}, {f.minX() + 1020, f.minY() + 40}, Flag::control | Flag::option,
             mac::MouseButton::right);
    EXPECT_EQ(frame(document).width(), 160);
    EXPECT_EQ(frame(document).maxX(), f.maxX());
    EXPECT_EQ(grab().pointerName(), "corner arrows");
}

TEST_F(GrabMoveScene, TheTopStopsAtTheHighestUsableAreaAndAClickCountsNothing) {
    const mac::Rect f = frame(document);
    grabDrag({f.midX(), f.midY()}, {f.midX() - 50, f.midY() - 400}, Flag::control | Flag::option);
    // From y 150 the drag asks for −250, so the top is held at the usable area's edge. The
    // sideways part is not held back: x still falls by 50.
    EXPECT_EQ(frame(document).minY(), area().minY());
    EXPECT_EQ(frame(document).minX(), f.minX() - 50);
    EXPECT_EQ(uses(Fix::grabMove), 1);

    const mac::Rect now = frame(document);
    // A press and release without movement leaves the frame and count as they were, and the trace
    // gets no arrow because there is no destination to report.
    scene->click({now.midX(), now.midY()}, Flag::control | Flag::option);
    scene->settle();
    EXPECT_EQ(frame(document), now);
    EXPECT_EQ(uses(Fix::grabMove), 1);
    EXPECT_EQ(grab().lastTrace().find("\u2192"), std::string::npos);
}

TEST_F(GrabMoveScene, OtherModifiersCorvalenAndExcludedApplicationsPassOn) {
    const mac::Rect f = frame(document);
    const mac::Point middle{f.midX(), f.midY()};
    // The modifiers must match exactly: Control alone is too few and an added Command is too many.
    for (uint64_t mods : {uint64_t(Flag::control), Flag::command | Flag::control | Flag::option}) {
        grabDrag(middle, {middle.x + 50, middle.y + 50}, mods);
        EXPECT_EQ(frame(document), f) << mods;
    }
    // Shift-Control-Option with the right button does nothing either.
    grabDrag(middle, {middle.x + 50, middle.y + 50}, Flag::shift | Flag::control | Flag::option,
             mac::MouseButton::right);
    EXPECT_EQ(frame(document), f);

    delegate->core.excludedApps.add("com.apple.TextEdit");
    grabDrag(middle, {middle.x + 50, middle.y + 50}, Flag::control | Flag::option);
    EXPECT_EQ(frame(document), f);
    EXPECT_EQ(uses(Fix::grabMove), 0);
}

TEST_F(GrabMoveScene, PointerNamesForTheEdgesMiddleThirds) {
    const mac::Rect f = frame(document);
    // The press is in the middle third across and the top third down (40 of 400 points), so just
    // the top edge is taken.
    grabDrag({f.midX(), f.minY() + 40}, {f.midX(), f.minY() + 10}, Flag::control | Flag::option,
             mac::MouseButton::right);
    EXPECT_EQ(grab().pointerName(), "up-down arrows");
    // Read again because the first resize changed the frame from which the second press is
    // measured.
    const mac::Rect g = frame(document);
    grabDrag({g.minX() + 20, g.midY()}, {g.minX() + 30, g.midY()}, Flag::control | Flag::option,
             mac::MouseButton::right);
    EXPECT_EQ(grab().pointerName(), "left-right arrows");
}

TEST_F(GrabMoveScene, AWindowClosingDuringTheGrabEndsIdle) {
    const mac::Rect f = frame(document);
    scene->holdModifiers(Flag::control | Flag::option);
    pressAndDrag({f.midX(), f.midY()}, {f.midX() + 30, f.midY()});
    // The window goes while the button is still down, so the following drag and release find no
    // window and must still end the grab.
    windows().close(document);
    dragTo({f.midX() + 60, f.midY()});
    scene->mouseUp({f.midX() + 60, f.midY()});
    scene->settle();
    scene->releaseModifiers(Flag::control | Flag::option);
    EXPECT_FALSE(grab().active());
}

}  // namespace
}  // namespace cv::test
