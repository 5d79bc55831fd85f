// The scripted system tests, Windows shortcuts and task manager, run by the self-test on a
// simulated Mac: their lines on a passing run, their SKIP paths, the user's task-manager settings
// across a run and what goes out after the user stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/selftest/SelfTestHooks.h"
#include "main/taskmanager/TaskManager.h"
#include "main/uitests/ShortcutsTest.h"
#include "main/uitests/TaskManagerTest.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/WindowList.h"
#include "platform/sim/SystemUI.h"
#include "platform/sim/apps/ActivityMonitor.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Bitmap.h"
#include "tests/uitests/ScriptedScene.h"

namespace cv::test {
namespace {

constexpr const char* activityMonitorID = "com.apple.ActivityMonitor";
constexpr const char* useActivityMonitorKey = "taskManagerUsesActivityMonitor";

class SystemTestsTest : public ScriptedScene {
  protected:
    // ⌃⌥1 opens the Dock's first application, Finder.
    void SetUp() override {
        ScriptedScene::SetUp();
        dock = &mac::sim::Dock::start(scene->desktop());
        scene->settle();
    }

    mac::sim::Dock* dock = nullptr;

    // The owners of the system's own windows that the shortcuts call up.
    static std::vector<std::string> systemWindowsShowing() {
        std::vector<std::string> out;
        for (const auto& window : mac::copyWindowList(mac::WindowListOption::onScreenOnly))
            for (const char* owner : {"loginwindow", "Spotlight", "CharacterPalette", "Screenshot"})
                if (window.ownerName == owner)
                    out.push_back(owner);
        return out;
    }

    static bool activityMonitorRuns() { return TestOperations::runningApp(activityMonitorID).has_value(); }

    bool taskManagerShowing() const {
        return delegate->taskManager.window() && delegate->taskManager.window()->isVisible();
    }

    // What a run of the parts must leave: nothing it called up, nothing it started. After a stop,
    // a system window that was showing at the stop may stay for the user to dismiss.
    void expectNothingLeft(const std::vector<std::string>& showingAtStop = {},
                           bool missionControlAtStop = false) {
        for (const auto& owner : systemWindowsShowing())
            EXPECT_NE(std::find(showingAtStop.begin(), showingAtStop.end(), owner), showingAtStop.end())
                << owner;
        if (!missionControlAtStop) {
            EXPECT_FALSE(scene->desktop().systemUI().missionControlShowing());
        }
        EXPECT_FALSE(activityMonitorRuns());
        EXPECT_FALSE(textEditRuns());
        EXPECT_FALSE(taskManagerShowing());
    }

    void openApp(const char* bundleIdentifier) {
        auto& workspace = scene->desktop().workspace();
        ASSERT_TRUE(workspace.open(*workspace.installed(bundleIdentifier), {}));
        scene->settle();
    }
};

TEST_F(SystemTestsTest, EveryLinePassesAloneOrTogether) {
    launch();
    recordPosted();
    std::vector<std::string> alone;
    for (const auto& [part, expected] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"shortcuts", ShortcutsTest::checkNames()}, {"taskmanager", TaskManagerTest::checkNames()}}) {
        SCOPED_TRACE(part);
        auto lines = run({part});
        bool passed = true;
        EXPECT_EQ(names(lines, &passed), expected);
        EXPECT_TRUE(passed) << testing::PrintToString(lines);
        expectNothingLeft();
        for (const auto& line : results(lines))
            alone.push_back(line.substr(0, line.find("  (")));
    }
    auto together = results(run({"shortcuts", "taskmanager"}));
    for (auto& line : together)
        line = line.substr(0, line.find("  ("));
    EXPECT_EQ(together, alone);
    expectNothingLeft();

    // The Command tap is a change of the modifier flags alone, down then up, in each run.
    std::vector<uint64_t> commandFlags;
    for (const auto& event : posted)
        if (event.key == mac::KeyCode::leftCommand) {
            EXPECT_EQ(event.type, mac::EventType::flagsChanged);
            commandFlags.push_back(event.flags);
        }
    EXPECT_EQ(commandFlags, (std::vector<uint64_t>{0x100000, 0, 0x100000, 0}));

    // The Dock meter's picture, at the tile's size in pixels of two per point.
    auto picture =
        mac::Bitmap::readPNG((mac::FileLocations::home() / TaskManagerTest::meterPicture).string());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 256);
    EXPECT_EQ(picture->height(), 256);
    // The rounded tile alone: clear outside its corners, as the Dock shows it over its own background.
    EXPECT_EQ(picture->pixel(0, 0).a, 0);
    EXPECT_EQ(picture->pixel(128, 128).a, 1);
}

TEST_F(SystemTestsTest, AnAppTheUserHasOpenIsLeftAlone) {
    openApp(mac::sim::TextEdit::bundleID);
    openApp(activityMonitorID);
    launch();
    const auto shortcuts = run({"shortcuts"});
    EXPECT_EQ(notPassed(shortcuts),
              (std::vector<std::string>{"SKIP  Ctrl+Shift+Esc: Activity Monitor is already open"}));
    EXPECT_EQ(names(shortcuts).size(), ShortcutsTest::checkNames().size());
    EXPECT_FALSE(delegate->taskManager.settings().useActivityMonitor());
    EXPECT_FALSE(mac::Preferences::standard().contains(useActivityMonitorKey));
    const auto taskManager = run({"taskmanager"});
    EXPECT_EQ(notPassed(taskManager),
              (std::vector<std::string>{"SKIP  End task quits an app  (TextEdit is already open)"}));
    EXPECT_TRUE(textEditRuns());
    EXPECT_TRUE(activityMonitorRuns());
}

// Without Finder, ⌘E writes no line; ⌃⌥1 starts Finder from the Dock, so Spotlight is typed in
// over it. Without a Dock too, Finder stays away and the Spotlight-over-Finder check writes no line.
TEST_F(SystemTestsTest, WithoutFinderItsChecksWriteNoLine) {
    finder->quit();
    scene->settle();
    ASSERT_FALSE(TestOperations::runningApp(TestOperations::finderID));
    launch();
    auto lines = run({"shortcuts"});
    auto expected = ShortcutsTest::checkNames();
    expected.erase(expected.begin());
    bool passed = true;
    EXPECT_EQ(names(lines, &passed), expected);
    EXPECT_TRUE(passed) << testing::PrintToString(lines);
    EXPECT_TRUE(TestOperations::runningApp(TestOperations::finderID));

    for (const auto& running : mac::RunningApplication::withBundleIdentifier(TestOperations::finderID))
        running.forceTerminate();
    dock->quit();
    scene->settle();
    lines = run({"shortcuts"});
    EXPECT_EQ(names(lines), (std::vector<std::string>{
                                "Ctrl+Shift+Esc can open Activity Monitor instead",
                                "Ctrl+Alt+Delete opens Force Quit", "PrtSc opens the screenshot toolbar",
                                "⌃⌥. opens the emoji picker", "⌃⌥Tab opens Mission Control",
                                "⌃⌥1 opens the first app in the Dock", "Tapping ⌘ opens Spotlight"}));
    EXPECT_EQ(
        notPassed(lines),
        (std::vector<std::string>{"FAIL  ⌃⌥1 opens the first app in the Dock  (front: com.corvalen.mac)"}));
}

// The task manager's settings the user had, each as it was after a run of both parts; a Dock
// meter switched off makes the two tip checks fail, as the tip is offered only with the meter on.
TEST_F(SystemTestsTest, TheUsersTaskManagerSettingsAreAsBeforeAfterARun) {
    struct Row {
        const char* what;
        std::function<void(AppDelegate&)> set;
        std::function<bool(AppDelegate&)> same;
        std::vector<std::string> notPassed;
    };
    auto prefs = [] { return mac::Preferences::standard(); };
    const std::vector<Row> rows = {
        {"Activity Monitor instead",
         [](AppDelegate& app) { app.taskManager.settings().setUseActivityMonitor(true); },
         [&](AppDelegate&) { return prefs().boolean(useActivityMonitorKey) == true; }},
        {"tip done, two openings",
         [&](AppDelegate&) {
             prefs().set(TaskManagerTest::tipDoneKey, true);
             prefs().set(TaskManagerTest::tipOpeningsKey, int64_t{2});
         },
         [&](AppDelegate&) {
             return prefs().boolean(TaskManagerTest::tipDoneKey) == true &&
                    prefs().integer(TaskManagerTest::tipOpeningsKey) == 2;
         }},
        {"tip keys absent",
         [&](AppDelegate&) {
             prefs().remove(TaskManagerTest::tipDoneKey);
             prefs().remove(TaskManagerTest::tipOpeningsKey);
         },
         [&](AppDelegate&) {
             return !prefs().contains(TaskManagerTest::tipDoneKey) &&
                    !prefs().contains(TaskManagerTest::tipOpeningsKey);
         }},
        {"task manager off", [](AppDelegate& app) { app.core.switches.setOn(Fix::taskManager, false); },
         [](AppDelegate& app) { return !app.core.switches.isSwitchedOn(Fix::taskManager); }},
        {"Dock meter off",
         [](AppDelegate& app) { app.taskManager.setCPUMeterWhenMinimised(false); },
         [](AppDelegate& app) { return !app.taskManager.cpuMeterWhenMinimised(); },
         {"FAIL  Task Manager: the CPU meter tip shows the first time, but not on Settings  (on Processes "
          "false, on Settings false)",
          "FAIL  Task Manager: the CPU meter tip sits under the list, covering none of it, as far from it as "
          "from the bottom  (no tip)",
          "FAIL  Task Manager: the tip goes for good after minimising, or with its ✕  (after minimising "
          "true, "
          "shown again for the ✕ test false, after ✕ true)"}},
    };
    launch();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.set(*delegate);
        auto lines = run({"shortcuts", "taskmanager"});
        EXPECT_EQ(notPassed(lines), row.notPassed);
        EXPECT_TRUE(row.same(*delegate));
        delegate->core.switches.reload();
        EXPECT_TRUE(row.same(*delegate)) << "read again";
        expectNothingLeft();
    }
}

// Escape three times at moments through both tests: the later checks are written as stopped,
// what the tests called up or started is gone, the settings are back and after the stop only
// releases went out.
TEST_F(SystemTestsTest, AfterAStopOnlyReleasesGoOutAndEverythingIsPutBack) {
    launch();
    recordPosted();
    delegate->taskManager.settings().setUseActivityMonitor(true);
    mac::Preferences::standard().set(TaskManagerTest::tipDoneKey, true);
    // After the panel's three-second countdown, off the moments at which keys go out.
    const std::vector<std::pair<std::string, double>> moments = {
        {"shortcuts", 0.5},   {"shortcuts", 3.27},   {"shortcuts", 4.33},   {"shortcuts", 6.17},
        {"shortcuts", 8.41},  {"shortcuts", 10.63},  {"shortcuts", 13.29},  {"shortcuts", 16.47},
        {"shortcuts", 19.13}, {"taskmanager", 3.21}, {"taskmanager", 5.37}, {"taskmanager", 7.63},
        {"taskmanager", 8.9}, {"taskmanager", 9.91}, {"taskmanager", 10.7},
    };
    for (const auto& [part, seconds] : moments) {
        SCOPED_TRACE(part + " at " + std::to_string(seconds));
        posted.clear();
        std::vector<std::string> showingAtStop;
        bool missionControlAtStop = false;
        mac::mainLoop().asyncAfter(seconds, [&] {
            SelfTestHooks::pressEscapeThreeTimes();
            showingAtStop = systemWindowsShowing();
            missionControlAtStop = scene->desktop().systemUI().missionControlShowing();
        });
        auto lines = results(run({part}));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("  (stopped with Esc)"), std::string::npos) << lines.back();
        expectNothingLeft(showingAtStop, missionControlAtStop);
        // What stays is closed before the next moment.
        for (int i = 0; i < 2 && !systemWindowsShowing().empty(); ++i) {
            scene->press(mac::KeyCode::escape);
            scene->settle();
        }
        if (scene->desktop().systemUI().missionControlShowing())
            scene->desktop().systemUI().toggleMissionControl();
        EXPECT_TRUE(delegate->taskManager.settings().useActivityMonitor());
        EXPECT_EQ(mac::Preferences::standard().boolean(TaskManagerTest::tipDoneKey), true);
        EXPECT_FALSE(mac::Preferences::standard().contains(TaskManagerTest::tipOpeningsKey));
        expectOnlyReleasesAfterStop(0x1C0000);
    }
}

}  // namespace
}  // namespace cv::test
