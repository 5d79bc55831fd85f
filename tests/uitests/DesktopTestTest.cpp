// The scripted desktop test on the user's real Desktop: its lines on a passing run, its SKIP and
// failure paths, the user's Desktop across a run (also one stopped with Esc) and the journal
// that puts the Desktop back after a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "main/finder/DesktopArrange.h"
#include "main/selftest/DesktopJournal.h"
#include "main/selftest/SelfTestHooks.h"
#include "main/uitests/DesktopTest.h"
#include "platform/Preferences.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderScripting.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/AppScene.h"
#include "tests/support/FileText.h"
#include "tests/support/PermissionsBind.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using Consent = mac::sim::FinderScripting::Consent;

using cv::test::fileText;

class DesktopTestScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        scripting().reset();
        scripting().consent = Consent::allowed;
        desk = home->root() / "Desktop";
        fs::create_directories(desk);
        auto& workspace = scene->desktop().workspace();
        finder = dynamic_cast<mac::sim::Finder*>(
            workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {}));
        scene->settle();
    }
    void TearDown() override {
        AppScene::TearDown();
        scripting().reset();
    }

    static mac::sim::FinderScripting& scripting() { return mac::sim::FinderScripting::shared(); }

    // A user's file (a folder with a trailing slash) on the Desktop, put where the user left it.
    void userItem(const std::string& name, std::optional<mac::Point> at = std::nullopt) {
        if (name.ends_with("/"))
            fs::create_directories(desk / name.substr(0, name.size() - 1));
        else
            std::ofstream(desk / name) << "the user's " << name;
        scene->wait(0.3);
        if (at) {
            finder->desktopIcons().setPosition(name.ends_with("/") ? name.substr(0, name.size() - 1) : name,
                                               *at);
            finder->desktopChanged(false);
        }
    }

    // What the user sees of the Desktop: every icon's place, the arrangement, the files' bytes.
    struct Snapshot {
        std::map<std::string, mac::Point> icons;
        std::string arrangement;
        std::map<std::string, std::string> files;
    };
    Snapshot snapshot() {
        Snapshot s;
        s.icons = finder->desktopIcons().positions();
        s.arrangement = mac::sim::scriptName(finder->desktopIcons().arrangement());
        for (const auto& entry : fs::directory_iterator(desk))
            s.files[entry.path().filename().string()] =
                entry.is_regular_file() ? fileText(entry.path()) : std::string("(folder)");
        return s;
    }
    static void expectSame(const Snapshot& before, const Snapshot& after) {
        EXPECT_EQ(after.files, before.files);
        EXPECT_EQ(after.arrangement, before.arrangement);
        ASSERT_EQ(after.icons.size(), before.icons.size());
        for (const auto& [name, p] : before.icons) {
            ASSERT_TRUE(after.icons.count(name)) << name;
            EXPECT_LE(std::abs(after.icons.at(name).x - p.x), 2) << name;
            EXPECT_LE(std::abs(after.icons.at(name).y - p.y), 2) << name;
        }
    }

    // The desktop order's settings as stored.
    std::vector<std::optional<mac::PrefValue>> settings() {
        auto defaults = mac::Preferences::standard();
        return {defaults.value("desktopTopLeft"), defaults.value(DesktopArrange::autoArrangeKey),
                defaults.value(DesktopArrange::knownIconsKey)};
    }

    std::vector<std::string> run() {
        delegate->selfTest.runSelfTest(std::set<std::string>{"desktop"});
        std::vector<std::string> out;
        for (const auto& line : delegate->selfTest.log().lines())
            if (line.starts_with("PASS  ") || line.starts_with("FAIL  ") || line.starts_with("SKIP  "))
                out.push_back(line);
        return out;
    }

    static std::vector<std::string> names(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines)
            out.push_back(line.substr(6, line.find("  (") - 6));
        return out;
    }
    static std::vector<std::string> linesWith(const std::string& word, const std::string& reason) {
        std::vector<std::string> out;
        for (const auto& name : DesktopTest::tableNames())
            out.push_back(word + "  " + name + "  (" + reason + ")");
        return out;
    }

    static fs::path journalFile() { return DesktopJournal::pathFor("Corvalen-selftest-desktop.json"); }

    fs::path desk;
    mac::sim::Finder* finder = nullptr;
};

// A passing run leaves the user's Desktop, Finder's arrangement and the desktop order's settings
// as they were: with the fix off and on, on a few icons where the user put them and on forty
// under Finder's own "arranged by name".
TEST_F(DesktopTestScene, EveryLinePassesAndTheDesktopIsAsItWas) {
    struct Row {
        const char* name;
        bool fixOn;
        bool byName;
        int icons;
    };
    for (const Row& row :
         {Row{"three in the user's places", false, false, 3}, Row{"the fix on", true, false, 3},
          Row{"forty arranged by name", false, true, 40}}) {
        SCOPED_TRACE(row.name);
        for (const auto& entry : fs::directory_iterator(desk))
            fs::remove_all(entry.path());
        scene->wait(0.3);
        auto& icons = finder->desktopIcons();
        icons.setArrangement(row.byName ? mac::sim::DesktopArrangement::byName
                                        : mac::sim::DesktopArrangement::notArranged);
        finder->desktopChanged(true);
        for (int i = 0; i < row.icons; ++i)
            userItem("Mine " + std::to_string(i) + (i == 1 ? "/" : ".txt"),
                     row.byName ? std::nullopt : std::optional(mac::Point{900.0 - 130 * i, 300.0 + 37 * i}));
        mac::Preferences::standard().set("desktopTopLeft", row.fixOn);
        mac::Preferences::standard().set(DesktopArrange::autoArrangeKey, row.fixOn);
        launch();
        scene->wait(3);
        const Snapshot before = snapshot();
        const auto stored = settings();

        auto lines = run();
        EXPECT_EQ(names(lines), DesktopTest::checkNames());
        for (const auto& line : lines)
            EXPECT_TRUE(line.starts_with("PASS  ")) << line;
        scene->wait(3);
        expectSame(before, snapshot());
        EXPECT_EQ(settings(), stored);
        EXPECT_EQ(delegate->core.switches.isSwitchedOn(Fix::desktopTopLeft), row.fixOn);
        EXPECT_EQ(delegate->desktopArrange.isActive(), row.fixOn);
        EXPECT_FALSE(fs::exists(journalFile()));
        delegate.reset();
    }
}

TEST_F(DesktopTestScene, WithoutFinderAutomationEverySkipsAndNothingTouched) {
    userItem("Mine.txt", mac::Point{700, 500});
    scripting().consent = Consent::denied;
    launch();
    const Snapshot before = snapshot();
    scripting().scripts.clear();
    EXPECT_EQ(run(), linesWith("SKIP", "Corvalen isn't allowed to control Finder"));
    EXPECT_TRUE(scripting().scripts.empty());
    expectSame(before, snapshot());
}

TEST_F(DesktopTestScene, AnUnreadableDesktopFailsEveryCheckAndChangesNothing) {
    userItem("Mine.txt", mac::Point{700, 500});
    launch();
    const Snapshot before = snapshot();
    const auto stored = settings();
    scripting().failNext = mac::ScriptError{-1728, "Can\u2019t get desktop."};
    EXPECT_EQ(run(), linesWith("FAIL", "couldn't read the desktop from Finder"));
    expectSame(before, snapshot());
    EXPECT_EQ(settings(), stored);
}

// A Desktop that can't be written: New's alert comes up in the middle of the run, which holds the
// keyboard and mouse, so nobody could answer it. The run goes on to its end and the New line
// fails with the alert's text. Should an alert wait for a person after all, the test itself ends
// it (a person's click could not reach it) and says so.
TEST_F(DesktopTestScene, NewsAlertDuringARunFailsItsLineInsteadOfWaiting) {
    userItem("Mine.txt", mac::Point{700, 500});
    launch();
    PermissionsBind bind;
    ASSERT_TRUE(bind.binds());
    std::vector<std::string> waited;
    const mac::TimerRef watch = mac::mainLoop().scheduleTimer(
        0.05, true,
        [&](mac::Timer&) {
            mac::Window* modal = mac::AppWindows::modalWindow();
            if (!modal)
                return;
            std::string texts;
            for (mac::View* v : mac::allViews(modal->contentView()))
                if (auto* field = dynamic_cast<mac::TextField*>(v))
                    texts += field->stringValue() + " | ";
            waited.push_back(texts);
            mac::AppWindows::abortModal();
        },
        mac::RunLoopMode::common);
    fs::permissions(desk, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const auto lines = run();
    fs::permissions(desk, fs::perms::owner_all, fs::perm_options::replace);
    watch->invalidate();

    EXPECT_EQ(waited, std::vector<std::string>{}) << "an alert waited for a person during the run";
    const std::string prefix =
        "FAIL  Right-click › New on the desktop: the name is ready to type there, and no window opens  (";
    const auto line =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    ASSERT_NE(line, lines.end());
    EXPECT_NE(line->find("no new file"), std::string::npos) << *line;
    EXPECT_NE(line->find("an alert came up: \"Couldn't make a new file in \u201cDesktop\u201d / "),
              std::string::npos)
        << *line;
    EXPECT_EQ(delegate->selfTest.log().lines().back(), "DONE");
    EXPECT_FALSE(delegate->core.selfTest.running);
}

// An item of the user's under one of the seven names: nothing is made, moved or removed.
TEST_F(DesktopTestScene, AUsersItemWithATestNameIsNeverTouched) {
    for (const char* taken : {"CV test 2.txt", "CV test folder", "CV test later.txt"}) {
        SCOPED_TRACE(taken);
        for (const auto& entry : fs::directory_iterator(desk))
            fs::remove_all(entry.path());
        userItem("Mine.txt", mac::Point{700, 500});
        if (std::string(taken) == "CV test folder")
            fs::create_symlink(home->root() / "nowhere", desk / taken);  // a dangling link counts too
        else
            userItem(taken, mac::Point{500, 600});
        scene->wait(0.3);
        launch();
        const Snapshot before = snapshot();
        scripting().scripts.clear();
        EXPECT_EQ(run(), linesWith("SKIP", "a Desktop item already has a test name"));
        EXPECT_TRUE(scripting().scripts.empty());
        expectSame(before, snapshot());
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(desk / "CV test folder")) ||
                    std::string(taken) != "CV test folder");
        delegate.reset();
    }
}

// Esc three times at several moments: the later checks are written as stopped and the clean-up
// still puts the Desktop back.
TEST_F(DesktopTestScene, AStoppedRunStillCleansUp) {
    userItem("Mine.txt", mac::Point{700, 500});
    userItem("Other/", mac::Point{300, 650});
    launch();
    const Snapshot before = snapshot();
    const auto stored = settings();
    for (double seconds : {0.1, 2.5, 6.0, 12.0}) {
        SCOPED_TRACE(seconds);
        mac::mainLoop().asyncAfter(seconds, [] { SelfTestHooks::pressEscapeThreeTimes(); });
        auto lines = run();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "SKIP  Desktop leaves no trace  (stopped with Esc)");
        scene->wait(3);
        expectSame(before, snapshot());
        EXPECT_EQ(settings(), stored);
        EXPECT_FALSE(fs::exists(journalFile()));
    }
}

// A quit in the middle of the test puts the Desktop back on the way out.
TEST_F(DesktopTestScene, AQuitMidTestPutsTheDesktopBack) {
    userItem("Mine.txt", mac::Point{700, 500});
    userItem("Other/", mac::Point{300, 650});
    launch();
    const Snapshot before = snapshot();
    const auto stored = settings();
    std::optional<Snapshot> atQuit;
    std::optional<std::vector<std::optional<mac::PrefValue>>> storedAtQuit;
    mac::mainLoop().asyncAfter(4.0, [&] {
        ASSERT_TRUE(fs::exists(desk / "CV test 2.txt")) << "the test is under way";
        delegate->selfTest.restoreBeforeExit();
        atQuit = snapshot();
        storedAtQuit = settings();
    });
    run();
    ASSERT_TRUE(atQuit);
    EXPECT_EQ(atQuit->files, before.files);
    for (const auto& [name, p] : before.icons)
        EXPECT_EQ(atQuit->icons[name], p) << name;
    EXPECT_EQ(storedAtQuit, stored);
}

// What a crash leaves behind is put back by the journal: the items made go, the settings and
// the icons come back; while Finder may not be scripted the icons wait for a later time.
TEST_F(DesktopTestScene, TheJournalPutsTheDesktopBackAfterACrash) {
    userItem("Mine.txt", mac::Point{700, 500});
    userItem("Other/", mac::Point{300, 650});
    launch();
    const Snapshot before = snapshot();
    const auto stored = settings();
    for (bool finderAllowedAtLaunch : {true, false}) {
        SCOPED_TRACE(finderAllowedAtLaunch);
        // The test's set-up and first arrange, then the process ends.
        DesktopJournal journal(journalFile());
        ASSERT_TRUE(journal.begin(*DesktopScripting::readDesktop()));
        ASSERT_TRUE(journal.keepItem(desk / "CV test 2.txt"));
        std::ofstream(desk / "CV test 2.txt") << "Corvalen self-test";
        mac::Preferences::standard().set("desktopTopLeft", true);
        mac::Preferences::standard().set(DesktopArrange::knownIconsKey,
                                         mac::PrefValue(mac::PrefValue::Dictionary{}));
        scene->wait(0.3);
        ASSERT_EQ(DesktopArrange::arrange(DesktopLayout::usableArea(mac::Screens::all().front()), false).kind,
                  DesktopArrange::Status::Kind::arranged);
        delegate.reset();

        scripting().consent = finderAllowedAtLaunch ? Consent::allowed : Consent::denied;
        launch();
        scene->wait(0.5);
        EXPECT_FALSE(fs::exists(desk / "CV test 2.txt"));
        EXPECT_EQ(settings(), stored);
        if (!finderAllowedAtLaunch) {
            EXPECT_TRUE(fs::exists(journalFile()));
            delegate.reset();
            scripting().consent = Consent::allowed;
            launch();
        }
        scene->wait(0.5);
        expectSame(before, snapshot());
        EXPECT_FALSE(fs::exists(journalFile()));
        EXPECT_EQ(settings(), stored);
    }
}

}  // namespace
}  // namespace cv::test
