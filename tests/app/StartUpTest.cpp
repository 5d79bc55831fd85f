/*
 * Launches the app delegate on a simulated Mac and checks what start-up leaves behind: the event
 * taps, the status item, the registered hooks, and the preference files on disk. A test first
 * calls prepare() to choose whether Accessibility is granted, then writes the preferences or
 * launch arguments it needs, and only then calls launch(), because start-up acts on what it finds
 * at that moment. After that, scene->wait() moves the scene on so that timers fire, and the test
 * reads the delegate's state again.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "main/core/fixes/Pause.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/sim/PlistCodec.h"
#include "tests/app/AppScene.h"
#include "tests/support/FileText.h"

namespace cv {
namespace {

class StartUpTest : public test::AppScene {
  protected:
    // Empty on purpose: the base's set-up would otherwise run before the test body, and each test
    // here has to pick its own Accessibility state and preferences ahead of launch().
    void SetUp() override {}
};

TEST_F(StartUpTest, WithoutAccessibilityTheTapsAreRetriedUntilGranted) {
    prepare(false);
    // With this key absent the welcome window opens on its first page; with it true, as in the
    // next test, it opens on the permission page.
    mac::Preferences::standard().remove("welcomeFinished");
    auto& app = launch();
    EXPECT_EQ(eventTap(), nullptr);
    ASSERT_TRUE(app.retryTimer && app.retryTimer->isValid());
    EXPECT_EQ(app.retryTimer->interval(), 2.0);
    EXPECT_EQ(delegate->welcome.page(), WelcomeController::Page::welcome);

    auto menu = statusMenuTitles();
    int setUp = indexOf(menu, "Set up permission…");
    ASSERT_GE(setUp, 0);
    EXPECT_EQ(indexOf(menu, "Settings…"), setUp + 1);
    EXPECT_GE(indexOf(menu, "Permissions…"), 0);

    // Long enough for the tries at 2, 4 and 6 seconds to fail, which must not stop the timer.
    scene->wait(7);
    EXPECT_EQ(eventTap(), nullptr);
    EXPECT_TRUE(app.retryTimer->isValid());

    scene->desktop().permissions().accessibilityTrusted = true;
    // Trust came at 7 seconds, so this wait reaches 9 and takes in the try at 8.
    scene->wait(2);
    EXPECT_NE(eventTap(), nullptr);
    EXPECT_NE(mouseTap(), nullptr);
    EXPECT_FALSE(app.retryTimer->isValid());
    menu = statusMenuTitles();
    EXPECT_EQ(indexOf(menu, "Set up permission…"), -1);
    EXPECT_GE(indexOf(menu, "Permissions…"), 0);
}

TEST_F(StartUpTest, ThePermissionPageReportingTrustInstallsTheTapsAtOnce) {
    prepare(false);
    mac::Preferences::standard().set("welcomeFinished", true);
    auto& app = launch();
    EXPECT_EQ(delegate->welcome.page(), WelcomeController::Page::permission);
    scene->wait(0.5);  // between two retries, off the 2-second beat
    scene->desktop().permissions().accessibilityTrusted = true;
    // Ends 1.5 seconds after launch, before the first retry at 2, so only the page's own poll can
    // have installed the taps.
    scene->wait(1.0);  // the permission page polls every second
    EXPECT_NE(eventTap(), nullptr);
    EXPECT_FALSE(app.retryTimer->isValid());
}

TEST_F(StartUpTest, WithAccessibilityTheTapsAreInstalledAtLaunch) {
    prepare(true);
    auto& app = launch();
    EXPECT_NE(eventTap(), nullptr);
    // Null rather than merely stopped: with trust at launch no retry timer is ever made.
    EXPECT_EQ(app.retryTimer, nullptr);
    ASSERT_TRUE(app.statusMenu);
    EXPECT_EQ(app.statusItem.item().menu(), app.statusMenu);
    EXPECT_TRUE(delegate->switcher.started());
    EXPECT_TRUE(delegate->newItem.started());
    EXPECT_EQ(mac::Preferences::standard().boolean("startAtLoginSet"), true);
    EXPECT_EQ(mac::sim::SimLoginItem::registrationAttempts(), 1);
    const mac::Picture& icon = app.statusItem.button()->image();
    ASSERT_FALSE(icon.empty()) << "the bundle carries MenuBarIcon.png";
    // macOS draws a template image in the menu bar's own colour, so the icon stays visible on
    // light and dark bars.
    EXPECT_TRUE(icon.isTemplate());
    EXPECT_EQ(icon.size().width, 18);
    EXPECT_EQ(icon.size().height, 18);
    EXPECT_EQ(app.statusItem.button()->imagePosition(), mac::ImagePosition::imageLeft);
}

// Records the hooks it is handed.
struct HookLog : HookHandler {
    std::vector<std::string> handled;
    void handleHook(std::string_view name, const mac::DistributedNotification&) override {
        // Builds a string of its own from the view, so the log does not depend on the caller's
        // buffer.
        handled.emplace_back(name);
    }
};

TEST_F(StartUpTest, EveryHookIsRegisteredInItsGroupsOrderAndArrives) {
    prepare(true);
    launch();
    const std::vector<std::string> all = {
        "selftest",        "selftestpart",    "updatedpreview",  "status",
        "relaunch",        "welcomesnapshot", "appearancecheck", "reviewsnapshot",
        "reviewsendcheck", "newssendcheck",   "reviewnote",      "settingssnapshot",
        "keepontop",       "keepontopcheck",  "keepontopscroll", "taskmanagersnapshot",
        "uiexplore",       "taskmanagersize", "tmpicture",       "selftestesc",
        "featurecheck",    "previewcheck",    "windowlist",      "alttabcheck",
        "whatsnewsnapshot"};
    // Compares order as well as content: adding a hook or moving a group means changing the list
    // above.
    EXPECT_EQ(delegate->core.hooks.names(), all);

    // A hook posted on the distributed centre reaches its handler.
    HookLog log;
    // Declared after the log so that it is destroyed first and never outlives the handler it was
    // given.
    HookRegistry registry;
    registry.add({"featurecheck"}, log);
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    // Nobody registered this name; if it got through, it would show up in the log compared at the
    // end.
    center.post("com.corvalen.mac.unknownhook");
    ASSERT_TRUE(center.post(std::string(HookRegistry::prefix) + "featurecheck", "argument"));
    // Waits in real time, up to 400 turns of 2 ms (about 0.8 seconds), and stops at the first
    // arrival.
    for (int i = 0; i < 400 && log.handled.empty(); ++i) {
        ::usleep(2000);
        mac::mainLoop().drain();
    }
    EXPECT_EQ(log.handled, std::vector<std::string>{"featurecheck"});
}

TEST_F(StartUpTest, APauseFromAnEarlierRunIsAnnouncedOneSecondAfterItsEnd) {
    prepare(true);
    mac::Preferences::standard().set("pausedUntil", mac::mainLoop().now() + 30);
    int notices = 0;
    auto observer = mac::NotificationCenter::defaultCenter().addObserver(std::string(Pause::changedNotice),
                                                                         [&](const auto&) { ++notices; });
    auto& app = launch();
    EXPECT_TRUE(app.statusItem.button()->appearsDisabled());
    // Half a second past the pause's end at 30, but still short of the notice due at 31; the next
    // wait reaches 31.5.
    scene->wait(30.5);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(app.statusItem.button()->appearsDisabled()) << "nothing has told the status item yet";
    scene->wait(1);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(app.statusItem.button()->appearsDisabled());
}

// Every damaged preferences file the reader's fuzzing keeps, as Corvalen's own domain, Finder's,
// the Dock's and the global one: Corvalen launches, each file is set aside when read, which is said,
// and the domains start from their defaults.
TEST_F(StartUpTest, DamagedPreferenceFilesAreSetAsideAndLaunchGoesOn) {
    namespace fs = std::filesystem;
    const std::string_view domains[] = {mac::Preferences::appDomain, mac::Preferences::finderDomain,
                                        mac::Preferences::dockDomain, mac::Preferences::globalDomain};
    int tried = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(CORVALEN_SOURCE_DIR) / "fuzz/corpus/PlistReader")) {
        const std::string bytes = test::fileText(entry.path());
        // A corpus file that decodes is not damaged, so it has nothing to show here.
        if (mac::sim::decodePlist(bytes))
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++tried;
        // Each damaged file gets a fresh app; the one from the round before must go before its
        // home is prepared anew.
        delegate.reset();
        prepare(true);
        mac::Preferences::flush();
        // Each temporary stream closes at the end of its statement, so the bytes are on disk
        // before launch reads them.
        for (auto domain : domains)
            std::ofstream(mac::sim::preferencesFile(domain), std::ios::binary) << bytes;
        // The store forgets what it read, as a new process starts.
        mac::sim::setPreferencesFolder(home->home().preferences());
        ::testing::internal::CaptureStderr();
        auto& app = launch();
        // What Finder and the Dock read of theirs.
        for (auto domain : domains)
            mac::Preferences::domain(domain).keys();
        // Taken only after all four domains have been read, since a file is set aside, and the
        // message written, on reading.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(app.crashReports.started());
        EXPECT_NE(app.statusItem.button(), nullptr);
        // No value at all, which differs from a stored false: nothing was salvaged from the
        // damaged file.
        EXPECT_EQ(mac::Preferences::standard().boolean("welcomeFinished"), std::nullopt);
        for (auto domain : domains) {
            const fs::path file = mac::sim::preferencesFile(domain);
            EXPECT_EQ(test::fileText(file.string() + ".damaged"), bytes) << domain;
            EXPECT_NE(said.find(file.string() + " could not be read"), std::string::npos) << domain << said;
        }
    }
    // Keeps the test from passing without checking anything if the corpus is empty or all of it
    // decodes.
    EXPECT_GE(tried, 5);
}

TEST_F(StartUpTest, UninstallArgumentRunsOnlyTheUninstaller) {
    prepare(true);
    mac::Preferences::standard().set("welcomeFinished", true);
    mac::sim::setLaunchArguments({"Corvalen", "--uninstall"});
    ::testing::internal::CaptureStdout();
    auto& app = launch();
    EXPECT_EQ(eventTap(), nullptr);
    EXPECT_EQ(mac::AppWindows::keyWindow(), nullptr) << "no window";
    mac::mainLoop().runUntil([&] { return app.terminateRequested(); }, 60);
    // Called by hand to run the termination step, so the checks below can show that it does not
    // write the removed settings back.
    app.applicationWillTerminate();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Corvalen uninstalled\n");
    EXPECT_TRUE(app.terminateRequested());
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(home->home().appBundle()));
    EXPECT_TRUE(std::filesystem::exists(home->root() / ".Trash" / "Corvalen.app"));
    // Termination saved nothing: the settings stay gone.
    EXPECT_FALSE(std::filesystem::exists(home->home().preferences() / "com.corvalen.mac.plist"));
    // The store in memory must have forgotten the domain too, or a later save could bring the file
    // back.
    EXPECT_FALSE(mac::Preferences::persistentDomain("com.corvalen.mac"));
}

}  // namespace
}  // namespace cv
