// A whole explorer run in a launched Corvalen: its log, its pictures, the guard it shares with
// the self-test, and everything put back after it, also after a crash mid-run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "main/core/look/AppAppearance.h"
#include "main/placement/KeepOnTop.h"
#include "platform/FileLocations.h"
#include "platform/LoginItem.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderScripting.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Menu.h"
#include "tests/app/AppScene.h"
#include "tests/support/FileText.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

class Explorer : public AppScene {
  protected:
    fs::path logFile() const { return mac::FileLocations::logs() / "Corvalen-explore.log"; }
    fs::path pictures() const { return mac::FileLocations::logs() / "Corvalen-explore"; }
    fs::path domainFile() const { return mac::FileLocations::preferences() / "com.corvalen.mac.plist"; }

    void runToEnd(UIExplorer& explorer) {
        ASSERT_TRUE(explorer.start());
        mac::mainLoop().runUntil([&] { return !explorer.running(); }, 3600);
        ASSERT_FALSE(explorer.running());
    }

    // What a user has set that an exploration changes on its way.
    void userSettings() {
        setOn(Fix::clipboardHistory, true);
        setOn(Fix::altTab, false);
        AppAppearance::setCurrent(AppAppearance::dark);
        AppAppearance::apply();
        mac::LoginItem::registerMainApp();
        mac::Preferences::domain(mac::Preferences::finderDomain).set("ShowPathbar", true);
        // The New menu on, so its Finder extension is enabled in the system's registry.
        setOn(Fix::newItem, true);
    }

    struct State {
        std::vector<bool> switches;
        bool recording;
        bool loginItem;
        std::optional<mac::Appearance> appearance;
        std::optional<mac::PrefValue> pathBar;
        std::optional<bool> extensionEnabled;
        bool operator==(const State&) const = default;
    };
    State state() {
        State s;
        for (Fix fix : Fix::allCases)
            s.switches.push_back(delegate->core.switches.isSwitchedOn(fix));
        s.recording = delegate->core.clipboardHistory.isRecording();
        s.loginItem = mac::LoginItem::status() == mac::LoginItem::Status::enabled;
        s.appearance = mac::AppearanceCenter::application();
        s.pathBar = mac::Preferences::domain(mac::Preferences::finderDomain).value("ShowPathbar");
        // The registry as the system's tool reports it, once every registration pass ran (the
        // first comes two seconds after launch).
        scene->wait(3);
        auto& registration = delegate->newItem.registration();
        registration.wait();
        s.extensionEnabled = registration.extensionEnabled();
        return s;
    }
};

TEST_F(Explorer, ARunWalksEveryWindowAndPutsEverythingBack) {
    AppDelegate& app = launch();
    userSettings();
    // Finder, for the New menu the explorer opens as ⌃⌥N does.
    auto& workspace = scene->desktop().workspace();
    workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {});
    // The Dock with TextEdit and a document of it, for the Dock's preview.
    scene->launch<mac::sim::TextEdit>().newDocument();
    mac::sim::Dock::start(scene->desktop());
    // Three windows for the switcher's panel and Snap Assist's, one with a title too long for a
    // tile.
    for (int i = 0; i < 3; ++i) {
        auto& owner = scene->launch("com.example.Editor" + std::to_string(i), "Editor " + std::to_string(i));
        const std::string title = i == 2
                                      ? "Minutes of the committee meeting on the spring garden party, draft 2"
                                      : "Document " + std::to_string(i);
        scene->openWindow(owner, title, {100.0 + 40 * i, 120.0 + 30 * i, 600, 400});
    }
    scene->settle();
    // An identifier too long for its row: shortened in the middle, whole in its tool tip.
    app.core.excludedApps.setBundles(
        {"com.example.some.really.long.bundle.identifier.for.a.game.that.goes.on", "com.apple.TextEdit"});
    mac::Preferences::standard().synchronize();
    const State before = state();
    const std::string domain = fileText(domainFile());
    // A link in the picture folder's place goes as a link; its target stays.
    const fs::path target = home->root() / "elsewhere";
    fs::create_directories(target);
    std::ofstream(target / "keep.txt") << "mine";
    fs::create_directories(mac::FileLocations::logs());
    fs::create_directory_symlink(target, pictures());

    runToEnd(app.explorer);

    const auto& lines = app.explorer.log().lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("Corvalen explorer, ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Screens: {{")) << lines[1];
    EXPECT_EQ(lines[lines.size() - 2], "Settings put back as they were.");
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    // The whole log on failure: a printed vector stops at its 32nd line.
    EXPECT_EQ(lines.back(), "DONE · 0 problem(s)") << text;
    EXPECT_EQ(fileText(logFile()), text);

    // The cards are pressed and put back, on settings pages and table windows alike, and the
    // buttons that act are named as left alone.
    std::map<std::string, std::string> cards;
    for (const auto& line : lines)
        if (auto at = line.find(" card(s) tried"); at != std::string::npos)
            cards[line.substr(0, line.find(':'))] = line;
    EXPECT_EQ(
        cards["INFO  Settings › Feedback"],
        "INFO  Settings › Feedback: 3 card(s) tried; action buttons left alone: [\"Add a Screenshot…\", "
        "\"Send\", \"Leave a Review…\"]");
    EXPECT_EQ(cards["INFO  Welcome › welcome"],
              "INFO  Welcome › welcome: 2 card(s) tried; action buttons left alone: [\"Get Started\"]");
    // The review form's stars take the radio-button role: each is pressed, none is left alone.
    EXPECT_TRUE(cards["INFO  Review form"].starts_with("INFO  Review form: 5 card(s) tried; "))
        << cards["INFO  Review form"];
    EXPECT_EQ(cards["INFO  Review form"].find("star"), std::string::npos) << cards["INFO  Review form"];
    EXPECT_TRUE(fs::exists(target / "keep.txt"));
    EXPECT_FALSE(fs::is_symlink(pictures()));
    // Every page and window in both appearances; the resize pictures in the first one only.
    for (const char* name : {"settings-general", "settings-keyboard-mouse", "settings-feedback",
                             "taskmanager-processes", "taskmanager-settings", "about", "what-s-new",
                             "welcome-try-it", "welcome-permission", "review-form"})
        for (const char* suffix : {"-light", "-dark"})
            EXPECT_TRUE(fs::exists(pictures() / (std::string(name) + suffix + ".png"))) << name << suffix;
    EXPECT_TRUE(fs::exists(pictures() / "taskmanager-settings-dark-smallest.png"));
    // The panels, opened and closed by the explorer itself; the self-test panel in every state.
    for (const char* name : {"switcher",
                             "copy-path-note",
                             "clipboard-history",
                             "clipboard-history-off",
                             "snap-assist",
                             "new-menu",
                             "self-test-panel-countdown",
                             "self-test-panel-running",
                             "self-test-panel-stopping",
                             "self-test-panel-stopped",
                             "self-test-panel-finished-with-failures",
                             "self-test-panel-finished-all-passed",
                             "dock-preview",
                             "review-prompt",
                             "updated",
                             "software-update-checking",
                             "software-update-up-to-date",
                             "software-update-offer",
                             "software-update-downloading",
                             "software-update-ready",
                             "software-update-error",
                             "alert-crash-report-offer",
                             "alert-uninstall",
                             "alert-newsletter-sign-up",
                             "status-menu",
                             "status-menu-fixes"})
        for (const char* suffix : {"-light", "-dark"})
            EXPECT_TRUE(fs::exists(pictures() / (std::string(name) + suffix + ".png"))) << name << suffix;
    EXPECT_FALSE(app.selfTest.panel().window()->isVisible());
    EXPECT_FALSE(app.core.clipboardHistory.isOpen());
    EXPECT_FALSE(app.placement.snapAssist.isShowing());
    EXPECT_EQ(mac::Menu::openMenu(), nullptr);
    // The clips the panel showed were the explorer's own: none stays in the history.
    for (const auto& clip : app.core.clipboardHistory.items())
        EXPECT_NE(clip, "Meeting at 3");
    EXPECT_FALSE(fs::exists(pictures() / "taskmanager-settings-light-smallest.png"));

    mac::Preferences::standard().synchronize();
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(fileText(domainFile()), domain);
    EXPECT_FALSE(app.core.selfTest.exploring);
    EXPECT_FALSE(fs::exists(ExplorerJournal::defaultFolder() / "Corvalen-explore-journal.json"));
    mac::sim::FinderScripting::shared().reset();
}

TEST_F(Explorer, TheExplorerAndTheSelfTestNeverRunTogether) {
    AppDelegate& app = launch();
    app.core.selfTest.running = true;
    runToEnd(app.explorer);
    EXPECT_EQ(app.explorer.log().lines().size(), 4u);
    EXPECT_EQ(app.explorer.log().lines()[2], "INFO  not run: the self-test is running");
    EXPECT_EQ(app.explorer.log().lines()[3], "DONE · 0 problem(s)");
    app.core.selfTest.running = false;

    ASSERT_TRUE(app.explorer.start());
    scene->wait(2);
    ASSERT_TRUE(app.explorer.running());
    // A second start while it runs leaves it alone.
    const auto linesSoFar = app.explorer.log().lines();
    EXPECT_FALSE(app.explorer.start());
    EXPECT_EQ(app.explorer.log().lines(), linesSoFar);
    app.selfTest.runSelfTest(std::nullopt);
    const auto& selfTestLines = app.selfTest.log().lines();
    ASSERT_GE(selfTestLines.size(), 2u);
    EXPECT_EQ(selfTestLines[selfTestLines.size() - 2], "Stopping: the UI explorer is running");
    mac::mainLoop().runUntil([&] { return !app.explorer.running(); }, 3600);
    EXPECT_FALSE(app.core.selfTest.exploring);
}

TEST_F(Explorer, ARunEndedByACrashIsPutBackAtTheNextLaunch) {
    launch();
    userSettings();
    mac::Preferences::standard().synchronize();
    const State before = state();
    const std::string domain = fileText(domainFile());
    ASSERT_TRUE(before.extensionEnabled.value_or(false));
    ASSERT_TRUE(delegate->explorer.start());
    // Far enough that switches have changed, the New menu's among them: its extension is
    // disabled in the registry when the crash comes.
    mac::mainLoop().runUntil([&] { return !delegate->core.switches.isSwitchedOn(Fix::newItem); }, 3600);
    ASSERT_TRUE(delegate->explorer.running());
    delegate->newItem.registration().wait();
    ASSERT_EQ(delegate->newItem.registration().extensionEnabled(), false);
    mac::Preferences::standard().synchronize();
    ASSERT_NE(fileText(domainFile()), domain);
    // A crash: nothing is put back on the way out.
    delegate->core.selfTest.exploring = false;
    delegate.reset();

    launch();
    mac::Preferences::standard().synchronize();
    EXPECT_TRUE(state() == before);
    EXPECT_FALSE(fs::exists(ExplorerJournal::defaultFolder() / "Corvalen-explore-journal.json"));
}

TEST_F(Explorer, TheWatchdogDismissesAModalAlertAndKeepsItsTwoTexts) {
    AppDelegate& app = launch();
    app.explorer.startWatchdog();
    int response = 0;
    mac::mainLoop().asyncAfter(0.1, [&] {
        mac::Alert alert;
        alert.messageText = "Restart Finder?";
        alert.informativeText = "Finder picks up this change when it restarts.";
        alert.addButton("Restart");
        response = alert.runModal();
    });
    scene->wait(0.7);
    EXPECT_EQ(response, mac::AppWindows::abortResponse);
    EXPECT_EQ(mac::AppWindows::modalWindow(), nullptr);
    ASSERT_EQ(app.explorer.alertNotes().size(), 1u);
    const std::string& note = app.explorer.alertNotes()[0];
    EXPECT_NE(note.find(" / "), std::string::npos) << note;
    EXPECT_NE(note.find("Restart Finder?"), std::string::npos) << note;
}

// The user's pins and desktop icons across a run: switching keep on top off and back removes
// the pins, switching the desktop order on arranges the desktop; both are put back.
class ExplorerWithDesktop : public Explorer {
  protected:
    void SetUp() override {
        Explorer::SetUp();
        auto& scripting = mac::sim::FinderScripting::shared();
        scripting.reset();
        scripting.consent = mac::sim::FinderScripting::Consent::allowed;
        auto& workspace = scene->desktop().workspace();
        finder = dynamic_cast<mac::sim::Finder*>(
            workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {}));
        const fs::path desk = home->root() / "Desktop";
        fs::create_directories(desk);
        for (int i = 0; i < 3; ++i) {
            const std::string name = "Mine " + std::to_string(i) + ".txt";
            std::ofstream(desk / name) << "mine";
            scene->wait(0.3);
            finder->desktopIcons().setPosition(name, {1000.0 - 150 * i, 500.0 + 40 * i});
            finder->desktopChanged(false);
        }
    }
    void TearDown() override {
        Explorer::TearDown();
        mac::sim::FinderScripting::shared().reset();
    }

    // Two windows of other applications, pinned by the user.
    std::vector<uint32_t> userPins() {
        setOn(Fix::keepOnTop, true);
        std::vector<uint32_t> ids;
        for (int i = 0; i < 2; ++i) {
            auto& app = scene->launch("com.example.notes" + std::to_string(i), "Notes " + std::to_string(i));
            ids.push_back(
                scene->openWindow(app, "Note " + std::to_string(i), {100.0 + 50 * i, 100, 400, 300}));
            scene->desktop().activate(app.pid());
            scene->settle();
            delegate->keepOnTop.toggleFrontWindow();
            scene->settle();
        }
        return ids;
    }

    std::map<std::string, mac::Point> icons() { return finder->desktopIcons().positions(); }

    mac::sim::Finder* finder = nullptr;
};

TEST_F(ExplorerWithDesktop, PinsAndDesktopIconsComeBack) {
    AppDelegate& app = launch();
    const auto pins = userPins();
    ASSERT_EQ(app.keepOnTop.pinnedIDs(), pins);
    const auto before = icons();
    bool arranged = false, unpinned = false;
    auto watch = mac::mainLoop().scheduleTimer(0.5, true, [&](mac::Timer&) {
        arranged = arranged || icons() != before;
        unpinned = unpinned || app.keepOnTop.pinnedIDs() != pins;
    });
    runToEnd(app.explorer);
    watch->invalidate();
    EXPECT_TRUE(arranged) << "the run arranged the desktop on its way";
    EXPECT_TRUE(unpinned) << "the run removed the pins on its way";
    EXPECT_EQ(app.keepOnTop.pinnedIDs(), pins);
    EXPECT_EQ(icons(), before);
    EXPECT_FALSE(fs::exists(ExplorerJournal::defaultFolder() / "Corvalen-explore-desktop.json"));
}

TEST_F(ExplorerWithDesktop, DesktopIconsComeBackAfterACrashMidRun) {
    launch();
    const auto before = icons();
    ASSERT_TRUE(delegate->explorer.start());
    mac::mainLoop().runUntil([&] { return icons() != before; }, 600);
    ASSERT_NE(icons(), before);
    ASSERT_TRUE(delegate->explorer.running());
    // A crash: nothing is put back on the way out.
    delegate->core.selfTest.exploring = false;
    delegate.reset();

    launch();
    EXPECT_EQ(icons(), before);
    EXPECT_FALSE(fs::exists(ExplorerJournal::defaultFolder() / "Corvalen-explore-desktop.json"));
}

TEST_F(Explorer, OpenPrefersTheNewWindowThenTheKeyWindow) {
    AppDelegate& app = launch();
    auto make = [](const char* title) {
        auto w = std::make_shared<mac::Window>(mac::Rect{{100, 100}, {300, 200}}, mac::StyleMask::titled);
        w->setTitle(title);
        return w;
    };
    auto first = make("First");
    auto second = make("Second");
    mac::Window* result = nullptr;
    auto openWith = [&](std::function<void()> opener) {
        MainTask task = app.explorer.open(std::move(opener), result);
        task.start();
        mac::mainLoop().runUntil([&] { return task.done(); }, 10);
    };
    // The new window wins although another one became key.
    second->orderFront();
    openWith([&] {
        first->orderFront();
        second->makeKeyAndOrderFront();
    });
    EXPECT_EQ(result, first.get());
    // Nothing new: the key window.
    openWith([&] { second->makeKeyAndOrderFront(); });
    EXPECT_EQ(result, second.get());
    first->close();
    second->close();
}

}  // namespace
}  // namespace cv::test
