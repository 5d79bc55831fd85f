/*
 * Checks how applications are launched, activated, ended and opened through Workspace and
 * RunningApplication, with a Scene simulating the desktop behind them. The fixture's observer
 * turns each notification it receives into a line of text in notices, so tests can compare both
 * content and order. Notifications arrive on the main loop, so a test must call settle before it
 * reads them, while the state of an application can often be read straight after the call that
 * changed it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Workspace.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/SystemApps.h"
#include "platform/sim/apps/TestApps.h"

using namespace mac;
using mac::sim::Scene;

namespace {

class WorkspaceTest : public ::testing::Test {
  protected:
    WorkspaceTest() {
        scene.addScreen(1440, 900);
        observer = Workspace::notificationCenter().addObserver("", [this](const Notification& n) {
            // The text is the notification's name and the app's name, as in
            // "workspaceDidLaunchApplication Mail". A notification without an app ends in "none",
            // an app without a name in "?".
            const RunningApplication* app = n.value<RunningApplication>(Workspace::applicationKey);
            notices.push_back(n.name + " " + (app ? app->localizedName().value_or("?") : "none"));
        });
    }

    Scene scene;
    NotificationObserver observer;
    std::vector<std::string> notices;
};

TEST_F(WorkspaceTest, ActivationsAreOrderedAndAnnouncedAfterTheChange) {
    auto& mail = scene.launch("com.example.mail", "Mail");
    auto& notes = scene.launch("com.example.notes", "Notes");
    scene.settle();
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "workspaceDidLaunchApplication Mail", "workspaceDidActivateApplication Mail",
                           "workspaceDidLaunchApplication Notes", "workspaceDidActivateApplication Notes"}));
    // Emptied so that the next comparison sees only what activate causes.
    notices.clear();

    // Notes was launched last and is in front, so activating Mail is a real change.
    ASSERT_TRUE(RunningApplication::withPid(mail.pid())->activate());
    EXPECT_TRUE(notices.empty()) << "notices come after the change, on the main loop";
    scene.settle();
    EXPECT_EQ(notices, (std::vector<std::string>{"workspaceDidActivateApplication Mail"}));
    EXPECT_EQ(Workspace::frontmostApplication()->processIdentifier(), mail.pid());
    // The most recently activated app comes first, so Notes drops to second place.
    EXPECT_EQ(scene.desktop().activationOrder().front(), mail.pid());
    EXPECT_EQ(scene.desktop().activationOrder()[1], notes.pid());
}

TEST_F(WorkspaceTest, TerminateIsARequestThatAnAppMayRefuse) {
    struct Case {
        const char* name;
        bool stubborn;
        bool hung;
        bool quits;
    };
    const Case cases[] = {
        {"Obliging", false, false, true},
        {"Stubborn", true, false, false},
        {"Hung", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast gives the outer conditional a common base pointer, since each kind of app is
        // launched as its own type.
        sim::SimApp* app = c.stubborn
                               ? static_cast<sim::SimApp*>(&scene.launch<sim::StubbornApp>("com.x", c.name))
                           : c.hung ? &scene.launch<sim::HungApp>("com.x", c.name)
                                    : &scene.launch("com.x", c.name);
        // Held by value, so it can still be asked about the app after the app has ended.
        RunningApplication running = *RunningApplication::withPid(app->pid());
        // True means that the request was sent, not that the app will quit: the stubborn and hung
        // apps give true here and keep running.
        EXPECT_TRUE(running.terminate());
        scene.settle();
        EXPECT_EQ(running.isTerminated(), c.quits);
        if (!c.quits) {
            EXPECT_TRUE(running.forceTerminate());
            // Forcing takes effect at once, with no settle in between; only the notification has
            // to wait for the one below.
            EXPECT_TRUE(running.isTerminated());
        }
        scene.settle();
        EXPECT_EQ(notices.back(), std::string("workspaceDidTerminateApplication ") + c.name);
    }
    EXPECT_FALSE(RunningApplication::current().terminate()) << "this process is not ended this way";
}

TEST_F(WorkspaceTest, InstalledApplicationsAreFoundByIdentifierAndMissingOnesAreNot) {
    auto path = Workspace::urlForApplication("com.apple.TextEdit");
    ASSERT_TRUE(path);
    EXPECT_EQ(Workspace::applicationName(*path), "TextEdit");
    EXPECT_FALSE(Workspace::icon(*path)->isEmpty());
    EXPECT_FALSE(Workspace::urlForApplication("com.example.missing"));
    // A path with no application gives no icon at all, rather than an empty picture.
    EXPECT_FALSE(Workspace::icon("/Applications/Missing.app"));

    OpenConfiguration config;
    config.arguments = {"-ApplePersistenceIgnoreState", "YES"};
    ASSERT_TRUE(Workspace::openApplication(*path, config));
    // The app is already listed when openApplication returns, so no settle is needed.
    auto running = RunningApplication::withBundleIdentifier("com.apple.TextEdit");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(scene.desktop().app(running[0].processIdentifier())->launchArguments, config.arguments);
    EXPECT_TRUE(running[0].isActive());
    ASSERT_TRUE(Workspace::openApplication(*path)) << "a running application is brought forward";
    // Still one process: the second open reused the running app instead of launching another.
    EXPECT_EQ(RunningApplication::withBundleIdentifier("com.apple.TextEdit").size(), 1u);
}

TEST_F(WorkspaceTest, ASystemSettingsDeepLinkOpensAndRecordsThePane) {
    const std::string link = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    ASSERT_TRUE(Workspace::openURL(link));
    auto settings = RunningApplication::withBundleIdentifier("com.apple.systempreferences");
    ASSERT_EQ(settings.size(), 1u);
    // The cast is unchecked and relies on this bundle identifier being launched as a
    // SystemSettings.
    auto& app = static_cast<sim::SystemSettings&>(*scene.desktop().app(settings[0].processIdentifier()));
    // The pane is the link without its scheme and colon, whereas openedURLs keeps the whole link.
    EXPECT_EQ(app.panes, (std::vector<std::string>{"com.apple.preference.security?Privacy_Accessibility"}));
    EXPECT_TRUE(settings[0].isActive());
    EXPECT_EQ(scene.desktop().workspace().openedURLs.back(), link);

    EXPECT_TRUE(Workspace::openURL("https://example.com/"));
    // Text that does not parse as a URL is refused, while the web address above is accepted.
    EXPECT_FALSE(Workspace::openURL("not a url"));
}

}  // namespace
