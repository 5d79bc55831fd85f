// The self-test's progress panel: where it sits, what it says and how its estimate learns.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main/selftest/SelfTestDriver.h"
#include "platform/Screens.h"
#include "platform/ui/Rendering.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

class ProgressPanelTest : public AppScene {
  protected:
    ProgressPanel& panel() { return delegate->selfTest.panel(); }
    mac::Date now() const { return mac::mainLoop().now(); }
    void picture(const std::string& name) {
        auto* window = panel().window();
        ASSERT_TRUE(window && window->contentView());
        EXPECT_TRUE(mac::writeViewPNG(*window->contentView(), {ProgressPanel::width, ProgressPanel::height},
                                      (home->root() / ("panel-" + name + ".png")).string()));
    }
};

TEST_F(ProgressPanelTest, SitsBottomRightOverEverythingAndIgnoresTheMouse) {
    launch();
    panel().show(156, 43);
    mac::Window* window = panel().window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), 25);
    EXPECT_TRUE(window->ignoresMouseEvents());
    EXPECT_FALSE(window->canBecomeKeyWindow());
    const auto visible = mac::Screens::main()->visibleFrame;
    EXPECT_EQ(window->frame().maxX(), visible.maxX() - 20);
    EXPECT_EQ(window->frame().minY(), visible.minY() + 20);
    EXPECT_EQ(panel().titleText(), "Corvalen self-test");
    EXPECT_EQ(panel().stepText(), "Please don't touch the keyboard or mouse.");
    EXPECT_EQ(panel().hintText(), "Keyboard and mouse are paused. Press Esc 3 times to stop.");
    EXPECT_EQ(panel().countsText(), "0/156 passed");
    picture("countdown-before");
}

TEST_F(ProgressPanelTest, CountsTheResultsAndShowsTheSummary) {
    launch();
    panel().show(3, 0);
    for (const char* word : {"PASS", "FAIL", "SKIP", "PASS", "PASS"})
        panel().record(word, std::string("check ") + word);
    EXPECT_EQ(panel().countsText(), "3/3 passed · 1 failed · 1 skipped");
    EXPECT_EQ(panel().barValue(), 3) << "the bar stops at the expected count";
    panel().step("Typing in TextEdit");
    picture("running");
    panel().finish(true);
    EXPECT_EQ(panel().titleText(), "Self-test finished: 1 failed");
    EXPECT_EQ(panel().stepText(), "Failed: check FAIL");
    EXPECT_EQ(panel().hintText(), "Your keyboard and mouse work again.");
    picture("finished-with-failures");
    scene->wait(2.4);
    EXPECT_TRUE(panel().window()->isVisible());
    scene->wait(0.2);
    EXPECT_FALSE(panel().window()->isVisible());
}

TEST_F(ProgressPanelTest, TheEstimateStartsUnknownAndLearnsFromTheLastCompleteRun) {
    launch();
    panel().show(156, 43);
    EXPECT_FALSE(panel().secondsLeft(now()));
    scene->wait(1.1);
    EXPECT_EQ(panel().etaText(), "Working out time left…");
    for (int i = 0; i < 5; ++i)
        panel().record("PASS", "x");
    EXPECT_FALSE(panel().secondsLeft(now())) << "5 of 113 is not enough to say";
    panel().record("PASS", "x");
    ASSERT_TRUE(panel().secondsLeft(now()));
    panel().step("Step A");
    scene->wait(10);
    panel().step("Step B");
    scene->wait(30);
    panel().finish(true);

    panel().show(156, 43);
    scene->wait(5);
    panel().step("Step A");
    scene->wait(4);
    // The last run needed 40 seconds after Step A began; 4 of them are spent in this one.
    ASSERT_TRUE(panel().secondsLeft(now()));
    EXPECT_NEAR(*panel().secondsLeft(now()), 36, 0.2);
    scene->wait(60);
    EXPECT_EQ(*panel().secondsLeft(now()), 0);
    EXPECT_EQ(panel().etaText(), "Almost done");
    panel().finish(false);
}

TEST_F(ProgressPanelTest, StoredEstimatesOfTheWrongTypeCountAsNone) {
    launch();
    auto& prefs = delegate->core.defaults;
    prefs.set(ProgressPanel::timelineKey, "not a dictionary");
    prefs.set(ProgressPanel::durationKey, "long");
    panel().show(10, 0);
    panel().step("Anything");
    EXPECT_FALSE(panel().secondsLeft(now()));
    mac::PrefValue::Dictionary timeline;
    timeline.insert_or_assign("Anything", mac::PrefValue("soon"));
    prefs.set(ProgressPanel::timelineKey, mac::PrefValue(timeline));
    prefs.set(ProgressPanel::durationKey, 50.0);
    panel().show(10, 0);
    panel().step("Anything");
    // No timeline to go by, nothing counted yet: the last total less the time gone.
    ASSERT_TRUE(panel().secondsLeft(now()));
    EXPECT_NEAR(*panel().secondsLeft(now()), 50, 0.01);
}

TEST_F(ProgressPanelTest, AStoppedRunSaysSoAndGoesAfterFourSeconds) {
    launch();
    delegate->core.defaults.remove(ProgressPanel::durationKey);
    panel().show(10, 0);
    delegate->core.selfTest.stopped = true;
    panel().inputNote("Stopping: you pressed Esc three times. Your keyboard and mouse work again.");
    panel().finish(true);
    delegate->core.selfTest.stopped = false;
    EXPECT_EQ(panel().titleText(), "Self-test stopped");
    EXPECT_EQ(panel().stepText(), "You pressed Esc three times, so the test stopped early.");
    EXPECT_FALSE(delegate->core.defaults.contains(ProgressPanel::durationKey))
        << "a stopped run teaches nothing";
    picture("stopped");
    scene->wait(3.9);
    EXPECT_TRUE(panel().window()->isVisible());
    scene->wait(0.2);
    EXPECT_FALSE(panel().window()->isVisible());
}

}  // namespace
}  // namespace cv::test
