/*
 * Drives the arranging of desktop icons through the launched application: switching the fix on
 * shows one prompt and arranges two files, a pause or switching it off makes it idle, and resuming
 * arranges again. Finder is opened before Corvalen starts, and the scripting state, a shared
 * object, is reset around each test.
 */
#include <filesystem>
#include <fstream>

#include "main/core/fixes/Pause.h"
#include "main/finder/DesktopArrange.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderScripting.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

using Status = DesktopArrange::Status;

// The owner builds the desktop order; switching the fix and pausing reach it through core.
class DesktopOrderScene : public test::AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        auto& workspace = scene->desktop().workspace();
        finder = dynamic_cast<mac::sim::Finder*>(
            workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {}));
        mac::sim::FinderScripting::shared().reset();
    }
    void TearDown() override {
        // The application goes first, so that it can't use the scripting state after the reset.
        AppScene::TearDown();
        mac::sim::FinderScripting::shared().reset();
    }

    mac::sim::Finder* finder = nullptr;
};

TEST_F(DesktopOrderScene, SwitchingTheFixOnAsksAndArrangesAndAPauseStopsIt) {
    const auto desk = home->root() / "Desktop";
    for (const char* name : {"b.txt", "a.txt"})
        std::ofstream(desk / name) << "x";
    scene->wait(0.1);
    auto& app = launch();
    setOn(Fix::desktopTopLeft, true);
    scene->wait(0.5);
    EXPECT_EQ(mac::sim::FinderScripting::shared().promptsShown, 1);
    EXPECT_EQ(app.desktopArrange.status(), Status::arranged(2, 2));
    EXPECT_LT(finder->desktopIcons().icon("a.txt")->position.x, 100);
    EXPECT_EQ(app.core.usage.total(UsageItem{Fix::desktopTopLeft}), 1);

    Pause::pause(600);
    // Idle is expected without any wait, while arranging again after resume() needs simulated
    // time.
    EXPECT_EQ(app.desktopArrange.status(), Status::idle());
    Pause::resume();
    scene->wait(1.2);
    EXPECT_EQ(app.desktopArrange.status(), Status::arranged(2, 0));

    setOn(Fix::desktopTopLeft, false);
    EXPECT_EQ(app.desktopArrange.status(), Status::idle());
}

}  // namespace
}  // namespace cv
