#include <unistd.h>

#include <algorithm>

#include "main/core/EventTaps.h"
#include "main/core/Pause.h"
#include "main/finder/NewItem.h"
#include "main/onboarding/WelcomeController.h"
#include "main/selftest/Hooks.h"
#include "main/switcher/WindowSwitcher.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Preferences.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

class StartUpTest : public test::AppScene {
  protected:
    void SetUp() override {}
};

TEST_F(StartUpTest, WithoutAccessibilityTheTapsAreRetriedUntilGranted) {
    prepare(false);
    auto& app = launch();
    EXPECT_EQ(eventTap, nullptr);
    ASSERT_TRUE(app.retryTimer && app.retryTimer->isValid());
    EXPECT_EQ(app.retryTimer->interval(), 2.0);
    EXPECT_EQ(WelcomeController::shared().page(), WelcomeController::Page::welcome);

    auto menu = statusMenuTitles();
    int setUp = indexOf(menu, "Set up permission…");
    ASSERT_GE(setUp, 0);
    EXPECT_EQ(indexOf(menu, "Settings…"), setUp + 1);
    EXPECT_GE(indexOf(menu, "Permissions…"), 0);

    scene->wait(7);
    EXPECT_EQ(eventTap, nullptr);
    EXPECT_TRUE(app.retryTimer->isValid());

    scene->desktop().permissions().accessibilityTrusted = true;
    scene->wait(2);
    EXPECT_NE(eventTap, nullptr);
    EXPECT_NE(mouseTap, nullptr);
    EXPECT_FALSE(app.retryTimer->isValid());
    menu = statusMenuTitles();
    EXPECT_EQ(indexOf(menu, "Set up permission…"), -1);
    EXPECT_GE(indexOf(menu, "Permissions…"), 0);
}

TEST_F(StartUpTest, ThePermissionPageReportingTrustInstallsTheTapsAtOnce) {
    prepare(false);
    mac::Preferences::standard().set("welcomeFinished", true);
    auto& app = launch();
    EXPECT_EQ(WelcomeController::shared().page(), WelcomeController::Page::permission);
    scene->wait(0.5);  // between two retries, off the 2-second beat
    scene->desktop().permissions().accessibilityTrusted = true;
    scene->wait(1.0);  // the permission page polls every second
    EXPECT_NE(eventTap, nullptr);
    EXPECT_FALSE(app.retryTimer->isValid());
}

TEST_F(StartUpTest, WithAccessibilityTheTapsAreInstalledAtLaunch) {
    prepare(true);
    auto& app = launch();
    EXPECT_NE(eventTap, nullptr);
    EXPECT_EQ(app.retryTimer, nullptr);
    ASSERT_TRUE(app.statusMenu);
    EXPECT_EQ(app.statusItem.item().menu(), app.statusMenu);
    EXPECT_TRUE(WindowSwitcher::shared().started());
    EXPECT_NE(app.newItem, nullptr);
    EXPECT_EQ(mac::Preferences::standard().boolean("startAtLoginSet"), true);
    EXPECT_EQ(mac::sim::SimLoginItem::registrationAttempts(), 1);
    const mac::Picture& icon = app.statusItem.button()->image();
    ASSERT_FALSE(icon.empty()) << "the bundle carries MenuBarIcon.png";
    EXPECT_TRUE(icon.isTemplate());
    EXPECT_EQ(icon.size().width, 18);
    EXPECT_EQ(icon.size().height, 18);
    EXPECT_EQ(app.statusItem.button()->imagePosition(), mac::ImagePosition::imageLeft);
}

TEST_F(StartUpTest, EveryHookIsRegisteredOnTheDistributedCentre) {
    prepare(true);
    launch();
    std::vector<std::string_view> all;
    for (const auto* group : {&hooksGroupA(), &hooksGroupB(), &hooksGroupC()})
        all.insert(all.end(), group->begin(), group->end());
    EXPECT_EQ(all.size(), 25u);
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    // The notices travel through real sockets, whose queue is short: post one at a time and
    // give each real time to arrive.
    auto deliver = [](size_t count) {
        for (int i = 0; i < 400 && Hooks::handled().size() < count; ++i) {
            ::usleep(2000);
            mac::mainLoop().drain();
        }
    };
    center.post("com.corvalen.mac.unknownhook");
    for (auto name : all) {
        ASSERT_TRUE(center.post(std::string(Hooks::prefix) + std::string(name), "argument"));
        deliver(Hooks::handled().size() + 1);
    }
    auto handled = Hooks::handled();
    std::sort(handled.begin(), handled.end());
    std::vector<std::string> expected(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handled, expected);
}

TEST_F(StartUpTest, APauseFromAnEarlierRunIsAnnouncedOneSecondAfterItsEnd) {
    prepare(true);
    mac::Preferences::standard().set("pausedUntil", mac::mainLoop().now() + 30);
    int notices = 0;
    auto observer = mac::NotificationCenter::defaultCenter().addObserver(std::string(Pause::changedNotice),
                                                                         [&](const auto&) { ++notices; });
    auto& app = launch();
    EXPECT_TRUE(app.statusItem.button()->appearsDisabled());
    scene->wait(30.5);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(app.statusItem.button()->appearsDisabled()) << "nothing has told the status item yet";
    scene->wait(1);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(app.statusItem.button()->appearsDisabled());
}

TEST_F(StartUpTest, UninstallArgumentRunsOnlyTheUninstaller) {
    prepare(true);
    mac::sim::setLaunchArguments({"Corvalen", "--uninstall"});
    EXPECT_EXIT(
        {
            launch();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(eventTap, nullptr);
}

}  // namespace
}  // namespace cv
