/*
 * Clicks the document window's green button and checks whether the fix or the system handled the
 * click. A handled click fills the usable area and saves the earlier frame; a click on a filled
 * window restores that frame, or a centred one if none was saved. Keyboard snapping shares the
 * same saved frames.
 */
#include "tests/placement/PlacementScene.h"

namespace cv::test {
namespace {

using Z = DragSnap::Zone;

class GreenButtonScene : public PlacementScene {};

TEST_F(GreenButtonScene, FillsRestoresAndFallsBackToTheCentredFrame) {
    const mac::Rect start = frame(document);
    scene->click(greenButton(document));
    scene->settle();
    EXPECT_EQ(frame(document), area());
    EXPECT_FALSE(windows().window(document)->fullScreen);
    scene->click(greenButton(document));
    scene->settle();
    EXPECT_EQ(frame(document), start);
    // Restoring uses the saved frame up, while the fill and the restore both count as uses, which
    // gives 2 below.
    EXPECT_EQ(placement().memory.savedCount(), 0u);
    EXPECT_EQ(uses(Fix::greenFills), 2);

    // Filled by hand: nothing saved, so the centred 70 % × 76 % frame.
    windows().setFrame(document, area());
    scene->click(greenButton(document));
    scene->settle();
    const mac::Rect a = area();
    // The margins share what the size leaves over: (1 − 0.7) / 2 = 0.15 across and (1 − 0.76) / 2
    // = 0.12 down. The tolerance absorbs floating-point rounding.
    EXPECT_TRUE(
        near(frame(document),
             {a.minX() + a.width() * 0.15, a.minY() + a.height() * 0.12, a.width() * 0.7, a.height() * 0.76},
             1e-9));
}

TEST_F(GreenButtonScene, AKeyboardFillIsRestoredToTheFrameFromBeforeTheSnap) {
    const mac::Rect start = frame(document);
    snapKey(mac::KeyCode::up);
    EXPECT_EQ(frame(document), area());
    scene->click(greenButton(document));
    scene->settle();
    EXPECT_EQ(frame(document), start);
}

TEST_F(GreenButtonScene, AWindowWithAMaximumSizeFillsAgainAndKeepsTheFirstFrame) {
    windows().window(document)->spec.maxSize = {1000, 700};
    const mac::Rect start = frame(document);
    scene->click(greenButton(document));
    scene->settle();
    // Held at 1000 × 700, the window does not match the usable area, so the second click fills
    // again instead of restoring. It must not replace the saved frame with this size.
    EXPECT_EQ(frame(document).size, (mac::Size{1000, 700}));
    scene->click(greenButton(document));
    scene->settle();
    EXPECT_EQ(frame(document).size, (mac::Size{1000, 700}));
    EXPECT_EQ(placement().memory.savedFrame(WindowKey{editor->pid(), document, {}}), start);
}

TEST_F(GreenButtonScene, OptionClicksOtherButtonsAndOffSwitchKeepTheSystemsBehaviour) {
    scene->click(greenButton(document), Flag::option);
    scene->settle();
    EXPECT_TRUE(windows().window(document)->zoomed);
    EXPECT_EQ(uses(Fix::greenFills), 0);

    windows().setFrame(document, {200, 150, 600, 400});
    windows().window(document)->zoomed = false;
    setOn(Fix::greenFills, false);
    scene->click(greenButton(document));
    scene->settle();
    EXPECT_TRUE(windows().window(document)->fullScreen);
    EXPECT_EQ(uses(Fix::greenFills), 0);
}

TEST_F(GreenButtonScene, AHungApplicationGetsTheClickAfterTheShortTimeOut) {
    // The delay is longer than the look-up waits, so the fix gives up and the click goes through
    // to the system's full screen.
    editor->answerDelay = 0.08;
    scene->click(greenButton(document));
    scene->settle();
    EXPECT_TRUE(windows().window(document)->fullScreen);
    // The look-up left every other element's default time-out alone.
    EXPECT_TRUE(mac::AXElement::application(editor->pid()).get<std::string>("AXTitle"));
}

}  // namespace
}  // namespace cv::test
