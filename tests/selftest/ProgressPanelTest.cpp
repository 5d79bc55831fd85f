// The self-test's progress panel: where it sits, what it says and how its estimate learns.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestDriver.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/Screens.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextField.h"
#include "tests/app/AppScene.h"
#include "tests/support/PictureReference.h"

namespace cv::test {
namespace {

// Drives the launched application's own progress panel and checks its texts, geometry, timing and
// rendered pictures. Each test calls launch() first, because panel() is reached through the
// delegate, then show() with the expected counts, and then the calls a run would make: step(),
// record() and finish(). Moving the scene's time on is what lets the panel hide itself and its
// estimate run down. The estimate passes from one run to the next through the application's
// preferences, which some tests fill or clear by hand.
class ProgressPanelTest : public AppScene {
  protected:
    ProgressPanel& panel() { return delegate->selfTest.panel(); }
    mac::Date now() const { return mac::mainLoop().now(); }
    // These pictures are only written for looking at; the comparison with references is done apart
    // from this. A failed ASSERT returns from this helper alone, so the calling test goes on
    // without its picture.
    void picture(const std::string& name) {
        auto* window = panel().window();
        ASSERT_TRUE(window && window->contentView());
        const auto folder = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "selftest";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(mac::writeWindowPNG(*window, (folder / ("panel-" + name + ".png")).string()));
    }
    // The panel's labels that show text.
    std::vector<mac::TextField*> labels() {
        // Empty labels are left out, so a label with nothing to show cannot fail the overlap
        // check. The pointers belong to the content view and are good only while it keeps those
        // labels.
        std::vector<mac::TextField*> out;
        for (const auto& view : panel().window()->contentView()->subviews())
            if (auto* label = dynamic_cast<mac::TextField*>(view.get());
                label && !label->stringValue().empty())
                out.push_back(label);
        return out;
    }
    // Matches the whole string, not a part of it, and answers null when no label has it. A label
    // cut short on screen is still found, since its stringValue keeps the full text.
    mac::TextField* labelWith(const std::string& text) {
        for (mac::TextField* label : labels())
            if (label->stringValue() == text)
                return label;
        return nullptr;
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
    // A panel that took the keyboard focus or the clicks would draw a test's input away from the
    // application being tested.
    EXPECT_FALSE(window->canBecomeKeyWindow());
    const auto visible = mac::Screens::main()->visibleFrame;
    // Measured against visibleFrame, which leaves out the menu bar and the Dock, so the panel
    // keeps clear of both.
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
    // Five results against an expected three: the three PASS make 3/3, and the FAIL and the SKIP
    // are counted apart.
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
    // The two waits bracket the moment the panel hides: still there 2.4 s after finish(), gone by
    // 2.6 s.
    scene->wait(2.4);
    EXPECT_TRUE(panel().window()->isVisible());
    scene->wait(0.2);
    EXPECT_FALSE(panel().window()->isVisible());
}

TEST_F(ProgressPanelTest, InstructionsWrapAndThePanelGrowsNeverCuttingThem) {
    launch();
    const std::string stopping = "Stopping: you pressed Esc three times. Your keyboard and mouse work again.";
    std::string manyFailures;
    // Rebuilds the list the panel makes of 40 failures, "Some feature check number 0, Some feature
    // check number 1" and so on, because labelWith() needs the exact text.
    for (int i = 0; i < 40; ++i)
        manyFailures += (i ? ", " : "") + std::string("Some feature check number ") + std::to_string(i);
    // A row's act brings the panel into one state. Each text in whole must show in full; cut, when
    // not empty, is a text that must be too long to fit.
    struct Row {
        const char* state;
        std::function<void()> act;
        std::vector<std::string> whole;
        std::string cut;
    };
    const Row rows[] = {
        {"countdown",
         [&] { panel().countdown(1); },
         {"Starting in 1… please don't touch the keyboard or mouse.",
          "Keyboard and mouse are paused. Press Esc 3 times to stop."},
         ""},
        {"stopping",
         [&] {
             panel().step("Typing in TextEdit");
             panel().inputNote(stopping);
         },
         {"Typing in TextEdit", stopping},
         ""},
        {"failures",
         [&] {
             for (int i = 0; i < 40; ++i)
                 panel().record("FAIL", "Some feature check number " + std::to_string(i));
             panel().finish(false);
         },
         {"Your keyboard and mouse work again."},
         "Failed: " + manyFailures},
    };
    const auto visible = mac::Screens::main()->visibleFrame;
    for (const Row& row : rows) {
        panel().show(156, 43);
        row.act();
        mac::Window* window = panel().window();
        ASSERT_TRUE(window);
        for (const std::string& text : row.whole) {
            mac::TextField* label = labelWith(text);
            ASSERT_TRUE(label) << row.state << ": " << text;
            EXPECT_FALSE(label->isTruncated()) << row.state << ": " << text;
        }
        if (!row.cut.empty()) {
            mac::TextField* label = labelWith(row.cut);
            ASSERT_TRUE(label) << row.state;
            EXPECT_TRUE(label->isTruncated()) << "a long list ends with an ellipsis";
            EXPECT_EQ(label->maximumNumberOfLines(), 2);
            EXPECT_EQ(label->toolTip(), row.cut) << "the whole list stays in the tool tip";
        } else {
            // Only a shortened text gets a tool tip, so in the other states no label may have one.
            for (mac::TextField* label : labels())
                EXPECT_EQ(label->toolTip(), "") << row.state << ": " << label->stringValue();
        }
        // Every label inside the panel, none over another; the panel still in its corner.
        const std::vector<mac::TextField*> shown = labels();
        // Labels are direct subviews of the content view, so their frames and its bounds share one
        // coordinate system. Starting j after i compares each pair once.
        for (size_t i = 0; i < shown.size(); ++i) {
            const mac::Rect inside = window->contentView()->bounds();
            const mac::Rect f = shown[i]->frame();
            EXPECT_TRUE(f.minX() >= inside.minX() && f.maxX() <= inside.maxX() && f.minY() >= inside.minY() &&
                        f.maxY() <= inside.maxY())
                << row.state << ": " << shown[i]->stringValue();
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->frame().intersects(shown[j]->frame()))
                    << row.state << ": " << shown[i]->stringValue() << " | " << shown[j]->stringValue();
        }
        // With the bottom and right edges fixed, a panel that needs more room can grow only
        // upwards or to the left.
        EXPECT_EQ(window->frame().minY(), visible.minY() + 20) << row.state;
        EXPECT_EQ(window->frame().maxX(), visible.maxX() - 20) << row.state;
        picture(row.state);
        // By the rules of look, and as its reviewed reference shows it, in light and dark.
        for (auto [appearance, suffix] :
             {std::pair{mac::Appearance::aqua, "-light"}, std::pair{mac::Appearance::darkAqua, "-dark"}}) {
            // The appearance is set for the whole system, so it goes back to aqua after the loop;
            // otherwise the next row's picture would be drawn dark.
            mac::AppearanceCenter::setSystem(appearance);
            window->layoutIfNeeded();
            // A new log for each appearance, so that a finding in light is not reported again
            // under dark.
            ExplorerLog look;
            LookRules(look).check(*window, row.state);
            EXPECT_TRUE(look.lines().empty())
                << row.state << suffix << ": " << ::testing::PrintToString(look.lines());
            EXPECT_TRUE(matchesReference(mac::renderWindow(*window, 2),
                                         std::string("self-test-panel-") + row.state + suffix));
        }
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    }
}

TEST_F(ProgressPanelTest, ThePanelShowsNoWindowButtons) {
    launch();
    panel().show(156, 43);
    mac::Window* window = panel().window();
    ASSERT_TRUE(window);
    // Where the close, minimise and zoom buttons would be, the panel's red shows.
    const mac::Bitmap picture = mac::renderWindow(*window, 2);
    for (int i = 0; i < 3; ++i) {
        // The picture has two pixels to a point: x is 28, 68 and 108, which is 14, 34 and 54
        // points, and y is 28, which is 14 points.
        const mac::RGBA p = picture.pixel(2 * (14 + 20 * i), 28);
        EXPECT_NEAR(p.r, 0.86, 0.02) << i;
        EXPECT_NEAR(p.g, 0.11, 0.02) << i;
        EXPECT_NEAR(p.b, 0.11, 0.02) << i;
    }
}

TEST_F(ProgressPanelTest, TheEstimateStartsUnknownAndLearnsFromTheLastCompleteRun) {
    launch();
    panel().show(156, 43);
    EXPECT_FALSE(panel().secondsLeft(now()));
    scene->wait(1.1);
    EXPECT_EQ(panel().etaText(), "Working out time left…");
    // The 113 in the message below is 156 less the 43 given as show()'s second argument. Five
    // results leave the time unknown; the sixth gives a first figure.
    for (int i = 0; i < 5; ++i)
        panel().record("PASS", "x");
    EXPECT_FALSE(panel().secondsLeft(now())) << "5 of 113 is not enough to say";
    panel().record("PASS", "x");
    ASSERT_TRUE(panel().secondsLeft(now()));
    // Step A begins 1.1 s into this run and the run ends at 41.1 s, so 40 s are learned as the
    // time from Step A to the end.
    panel().step("Step A");
    scene->wait(10);
    panel().step("Step B");
    scene->wait(30);
    panel().finish(true);

    panel().show(156, 43);
    // Reaching Step A at 5 s instead of 1.1 s shows that the estimate goes by the step: 40 less 4
    // is 36, while the last total less the time gone would be 41.1 less 9, or 32.1.
    scene->wait(5);
    panel().step("Step A");
    scene->wait(4);
    // The last run needed 40 seconds after Step A began; 4 of them are spent in this one.
    ASSERT_TRUE(panel().secondsLeft(now()));
    EXPECT_NEAR(*panel().secondsLeft(now()), 36, 0.2);
    // The run is now well past the 36 s that were left; the estimate stays at 0 instead of going
    // negative.
    scene->wait(60);
    EXPECT_EQ(*panel().secondsLeft(now()), 0);
    EXPECT_EQ(panel().etaText(), "Almost done");
    panel().finish(false);
}

TEST_F(ProgressPanelTest, StoredEstimatesOfTheWrongTypeCountAsNone) {
    launch();
    auto& prefs = delegate->core.defaults;
    // Both stored values have the wrong type here, so the estimate has nothing to go by and stays
    // unknown. In the second half the total is a real number and only the step's entry is text,
    // which is passed over in favour of the total.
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
    // Removed first, so that finding the key after finish() could only mean that the stopped run
    // had stored it.
    delegate->core.defaults.remove(ProgressPanel::durationKey);
    panel().show(10, 0);
    // No input lock runs in this test, so the stop is set by hand. It must be set when finish() is
    // called, which picks the stopped title and text by it even though it is given true.
    delegate->core.selfTest.stopped = true;
    panel().inputNote("Stopping: you pressed Esc three times. Your keyboard and mouse work again.");
    panel().finish(true);
    delegate->core.selfTest.stopped = false;
    EXPECT_EQ(panel().titleText(), "Self-test stopped");
    EXPECT_EQ(panel().stepText(), "You pressed Esc three times, so the test stopped early.");
    EXPECT_FALSE(delegate->core.defaults.contains(ProgressPanel::durationKey))
        << "a stopped run teaches nothing";
    picture("stopped");
    // A stopped panel stays longer than a finished one: still there after 3.9 s, gone by 4.1 s.
    scene->wait(3.9);
    EXPECT_TRUE(panel().window()->isVisible());
    scene->wait(0.2);
    EXPECT_FALSE(panel().window()->isVisible());
}

}  // namespace
}  // namespace cv::test
