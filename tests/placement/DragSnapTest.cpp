/*
 * Drags the document window's title bar with simulated mouse events, then reads back the outline,
 * the window's frame, the saved frame and the usage count. A press arms the fix, drag events
 * choose a zone and move or hide the outline, and the release clears the outline at once but sets
 * the window's frame a moment later. For that reason the tests wait after a release before they
 * judge the frame. The scene's document window and the fix's own state are shared by the steps of
 * a test, so a drag must be released before the next press.
 */
#include <functional>

#include "main/core/fixes/Pause.h"
#include "tests/placement/PlacementScene.h"

namespace cv::test {
namespace {

using Z = DragSnap::Zone;

class DragSnapScene : public PlacementScene {
  protected:
    DragSnap& dragSnap() { return placement().dragSnap; }
};

TEST_F(DragSnapScene, TheLeftEdgeShowsTheOutlineAndTheReleaseSnaps) {
    const mac::Rect start = frame(document);
    pressAndDrag(titleBar(document), {1, 400});
    ASSERT_TRUE(dragSnap().outlineShowing());
    EXPECT_EQ(dragSnap().currentZone(), Z::left);
    const mac::Rect left = DragSnap::rect(Z::left, area());
    // The outline's y counts up from the bottom of the 900-point-high screen, while zones count
    // down from the top, and it is inset by 6 points on each side. A zone ending at y 900 gives an
    // outline starting at 6.
    EXPECT_EQ(dragSnap().outline()->frame(),
              (mac::Rect{left.minX() + 6, 900 - left.maxY() + 6, left.width() - 12, left.height() - 12}));
    dragTo({1, 402});  // the fade-in runs while the pointer rests in the zone
    scene->wait(0.15);
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "/drag-snap-outline.png"));
    scene->mouseUp({1, 400});
    scene->settle();
    // The outline is gone as soon as the release is handled, but the window still has its dragged
    // frame; the snap follows within the next 0.06 seconds.
    EXPECT_FALSE(dragSnap().outlineShowing());
    EXPECT_NE(frame(document), left);
    scene->wait(0.06);
    EXPECT_EQ(frame(document), left);
    // The saved frame is the one from before the press, not the place to which the drag had
    // carried the window by the release.
    EXPECT_EQ(placement().memory.savedFrame(WindowKey{editor->pid(), document, {}}), start);
    EXPECT_EQ(uses(Fix::dragSnap), 1);

    // A second drag into another zone keeps the frame from before the first snap.
    pressAndDrag(titleBar(document), {1439, 400});
    scene->mouseUp({1439, 400});
    scene->wait(0.1);
    EXPECT_EQ(frame(document), DragSnap::rect(Z::right, area()));
    EXPECT_EQ(placement().memory.savedFrame(WindowKey{editor->pid(), document, {}}), start);
}

TEST_F(DragSnapScene, TheCornerMovesTheOutlineAndLeavingTheZonesHidesIt) {
    pressAndDrag(titleBar(document), {1, 400});
    // Taken while the left half is shown, to prove that entering the corner reshapes the same
    // outline without a release in between.
    const mac::Rect halfOutline = dragSnap().outline()->frame();
    dragTo({1, 30});
    EXPECT_EQ(dragSnap().currentZone(), Z::topLeft);
    EXPECT_NE(dragSnap().outline()->frame(), halfOutline);
    EXPECT_TRUE(dragSnap().outlineShowing());
    dragTo({600, 400});
    EXPECT_FALSE(dragSnap().outlineShowing());
    // Read after the drag has carried the window along, so equality below shows that the release
    // itself changes nothing.
    const mac::Rect before = frame(document);
    scene->mouseUp({600, 400});
    scene->wait(0.1);
    EXPECT_EQ(frame(document), before);
    EXPECT_EQ(uses(Fix::dragSnap), 0);
}

TEST_F(DragSnapScene, NoOutlineForResizingDialogsCorvalenOrSystemTiling) {
    // Resizing by the top edge: the size changes, so drag snap stands aside.
    const mac::Rect f = frame(document);
    pressAndDrag({f.midX(), f.minY() + 1}, {f.midX(), 2});
    EXPECT_FALSE(dragSnap().isActive());
    EXPECT_FALSE(dragSnap().outlineShowing());
    // Proves that the window really was resized; otherwise the missing outline would say nothing
    // about resizing.
    EXPECT_LT(frame(document).minY(), f.minY());
    scene->mouseUp({f.midX(), 2});
    scene->settle();

    // A dialog.
    auto& other = scene->launch("com.example.dialogs", "Dialogs");
    mac::sim::WindowSpec dialog{.title = "Dialog", .frame = {300, 300, 400, 200}, .axSubrole = "AXDialog"};
    const uint32_t d = scene->openWindow(other, dialog);
    scene->settle();
    pressAndDrag(titleBar(d), {1, 400});
    EXPECT_FALSE(dragSnap().outlineShowing());
    scene->mouseUp({1, 400});
    scene->settle();

    // The system's own tiling on (absent counts as on).
    mac::Preferences::domain(mac::Preferences::windowManagerDomain).remove("EnableTilingByEdgeDrag");
    pressAndDrag(titleBar(document), {1, 400});
    EXPECT_FALSE(dragSnap().outlineShowing());
    scene->mouseUp({1, 400});
    scene->wait(0.1);
    EXPECT_NE(frame(document), DragSnap::rect(Z::left, area()));
    // Older systems have no tiling of their own.
    scene->desktop().systemMajorVersion = 14;
    EXPECT_FALSE(DragSnap::macOSTilingOn());
}

TEST_F(DragSnapScene, APressLowerThan60PointsDoesNotArm) {
    const mac::Rect f = frame(document);
    // The limit is exclusive: 59 points below the window's top edge arms the fix, 60 does not. The
    // first press is released before the second so that its state cannot carry over.
    scene->mouseDown({f.midX(), f.minY() + 59});
    scene->settle();
    EXPECT_TRUE(dragSnap().isActive());
    scene->mouseUp({f.midX(), f.minY() + 59});
    scene->mouseDown({f.midX(), f.minY() + 60});
    scene->settle();
    EXPECT_FALSE(dragSnap().isActive());
    scene->mouseUp({f.midX(), f.minY() + 60});
    scene->settle();
}

TEST_F(DragSnapScene, AWindowClosingDuringTheDragFailsQuietly) {
    pressAndDrag(titleBar(document), {1, 400});
    windows().close(document);
    dragTo({1, 30});
    scene->mouseUp({1, 30});
    scene->wait(0.1);
    EXPECT_FALSE(dragSnap().isActive());
    EXPECT_FALSE(dragSnap().outlineShowing());
}

// A release always clears what the press started, whatever became of the fix during the drag: the
// outline goes at the next drag or the release, nothing snaps, and it stays gone after later
// clicks.
TEST_F(DragSnapScene, TheOutlineGoesWhenTheFixStopsActingMidDrag) {
    // `stop` keeps the fix from acting in mid-drag, and `undo` restores it so that the next pass
    // can show an outline again.
    struct Row {
        const char* what;
        std::function<void()> stop, undo;
    } rows[] = {
        {"paused", [] { Pause::pause(600); }, [] { Pause::resume(); }},
        {"switched off", [&] { setOn(Fix::dragSnap, false); }, [&] { setOn(Fix::dragSnap, true); }},
        {"TextEdit excluded", [&] { delegate->core.excludedApps.add(mac::sim::TextEdit::bundleID); },
         [&] { delegate->core.excludedApps.remove(mac::sim::TextEdit::bundleID); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        windows().setFrame(document, {200, 150, 600, 400});
        const mac::Rect before = frame(document);
        // Two passes for each row: with a further drag the outline must go at that event, without
        // one the release alone has to clear it.
        for (bool dragAfter : {true, false}) {
            pressAndDrag(titleBar(document), {1, 400});
            ASSERT_TRUE(dragSnap().outlineShowing());
            row.stop();
            if (dragAfter) {
                dragTo({1, 420});
                EXPECT_FALSE(dragSnap().outlineShowing()) << "at the next drag";
            }
            scene->mouseUp({1, 420});
            scene->wait(0.1);
            EXPECT_FALSE(dragSnap().outlineShowing());
            EXPECT_FALSE(dragSnap().isActive());
            scene->click({700, 600});
            scene->wait(0.1);
            EXPECT_FALSE(dragSnap().outlineShowing()) << "after a later click";
            // Compares just the size, because the drag may have moved the window, whereas a snap
            // to the left half would resize it.
            EXPECT_EQ(frame(document).size, before.size) << "nothing snapped";
            row.undo();
            windows().setFrame(document, before);
            front(*editor);
        }
    }
}

}  // namespace
}  // namespace cv::test
