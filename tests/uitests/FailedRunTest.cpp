// A self-test run that ends with a real failure: Finder quit before the run, so the cut made
// before Finder is back fails. The panel's summary names the failure, keeps the rules of look and
// matches its reviewed reference in light and dark.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"
#include "tests/support/PictureReference.h"
#include "tests/uitests/ScriptedScene.h"

namespace cv::test {
namespace {

class FailedRunTest : public ScriptedScene {
  protected:
    void TearDown() override {
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
        ScriptedScene::TearDown();
    }
};

TEST_F(FailedRunTest, ThePanelSaysWhatFailedAndKeepsTheRulesOfLook) {
    launch();
    ASSERT_TRUE(scene->desktop().workspace().terminate(finder->pid()));
    scene->settle();
    const auto lines = run({"finder"});
    ASSERT_EQ(notPassed(lines).size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(notPassed(lines).front().starts_with("FAIL  Cut and paste moves a file  ("))
        << notPassed(lines).front();

    ProgressPanel& panel = delegate->selfTest.panel();
    mac::Window* window = panel.window();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(panel.titleText(), "Self-test finished: 1 failed");
    EXPECT_EQ(panel.stepText(), "Failed: Cut and paste moves a file");
    EXPECT_EQ(panel.hintText(), "Your keyboard and mouse work again.");
    const auto declared = delegate->selfTest.declaredNames(std::set<std::string>{"finder"}).size();
    EXPECT_EQ(panel.countsText(), std::to_string(results(lines).size() - 1) + "/" + std::to_string(declared) +
                                      " passed · 1 failed");

    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "-light"}, std::pair{mac::Appearance::darkAqua, "-dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        window->layoutIfNeeded();
        ExplorerLog look;
        LookRules(look).check(*window, "Self-test panel");
        EXPECT_TRUE(look.lines().empty()) << suffix << ": " << ::testing::PrintToString(look.lines());
        EXPECT_TRUE(
            matchesReference(mac::renderWindow(*window, 2), std::string("self-test-run-failed") + suffix));
    }
}

}  // namespace
}  // namespace cv::test
