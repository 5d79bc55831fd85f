#include "main/uitests/TaskManagerTest.h"

#include <cmath>
#include <cstdio>

#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/taskmanager/CPUTileView.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/uitests/TextEditDocuments.h"
#include "platform/DockTile.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

using scriptedKeys::controlShift;

const char* const opensName = "Ctrl+Shift+Esc opens Task Manager";
const char* const listName = "Task Manager lists running apps with their memory";
const char* const tipName = "Task Manager: the CPU meter tip shows the first time, but not on Settings";
const char* const meterName = "Task Manager minimised: the Dock shows a live CPU meter";
const char* const switchName =
    "Task Manager: the meter's switch works, and restoring the window puts the normal picture back";
const char* const tipGoneName = "Task Manager: the tip goes for good after minimising, or with its ✕";
const char* const endTaskName = "End task quits an app";

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool textEditRuns() {
    return TestOperations::runningApp(TestOperations::textEditID).has_value();
}

}  // namespace

SelfTestPart TaskManagerTest::part(RunningApp& app) {
    return {"taskmanager", [&app](const fs::path&) { TaskManagerTest(app).run(); }, false, checkNames(), {}};
}

std::vector<std::string> TaskManagerTest::checkNames() {
    return {opensName, listName, tipName, meterName, switchName, tipGoneName, endTaskName};
}

void TaskManagerTest::pause(double seconds) {
    app_.core.selfTest.runLoopFor(seconds);
}

bool TaskManagerTest::minimised() const {
    mac::Window* window = app_.taskManager.window();
    return window && window->isMiniaturized();
}

bool TaskManagerTest::tileHasPicture() const {
    mac::Window* window = app_.taskManager.window();
    if (!window)
        return false;
    // The tile holds the meter's picture, drawn by the Dock at least once since it was set.
    const mac::DockTile tile = mac::DockTile::window(static_cast<uint32_t>(window->windowNumber()));
    return tile.hasContent() && tile.displayCount() > 0;
}

void TaskManagerTest::run() {
    app_.selfTest.panel().step("Testing Task Manager");
    TaskManagerSettings& settings = app_.taskManager.settings();
    mac::Preferences& preferences = settings.preferences();
    // The shortcut must open the task manager itself, and the tip count as never seen; the
    // journal already holds all three keys, so a crash mid-test puts them back too.
    const bool usedActivityMonitor = settings.useActivityMonitor();
    settings.setUseActivityMonitor(false);
    const std::optional<mac::PrefValue> tipDone = preferences.value(tipDoneKey);
    const std::optional<mac::PrefValue> tipOpenings = preferences.value(tipOpeningsKey);
    preferences.remove(tipDoneKey);
    preferences.remove(tipOpeningsKey);

    app_.selfTest.withFix(Fix::taskManager, [this] { steps(); });

    for (const auto& [key, value] :
         {std::pair{tipDoneKey, tipDone}, std::pair{tipOpeningsKey, tipOpenings}}) {
        if (value)
            preferences.set(key, *value);
        else
            preferences.remove(key);
    }
    settings.setUseActivityMonitor(usedActivityMonitor);
    if (mac::Window* window = app_.taskManager.window())
        window->close();
}

void TaskManagerTest::steps() {
    TestOperations& ops = app_.selfTest.operations();
    TaskManager& taskManager = app_.taskManager;
    ops.press(mac::KeyCode::escape, controlShift);
    const bool opened =
        ops.waitFor(3.0, [&] { return taskManager.window() && taskManager.window()->isVisible(); });
    app_.selfTest.log().check(opensName, opened);
    pause(2.5);
    const int samples = taskManager.processSamples();
    taskManager.refreshProcesses();
    ops.waitFor(3.0, [&] { return taskManager.processSamples() > samples; });
    processList();
    tipPlaces();
    if (taskManager.window())
        dockMeter();
    endTask();
}

void TaskManagerTest::processList() {
    const auto& groups = app_.taskManager.groups();
    const ProcessGroup* finder = nullptr;
    for (const ProcessGroup& group : groups)
        if (group.app && group.app->bundleIdentifier() == TestOperations::finderID) {
            finder = &group;
            break;
        }
    app_.selfTest.log().check(listName, finder && finder->memory != 0 && groups.size() >= 6,
                              std::to_string(groups.size()) + " rows, Finder " +
                                  (finder ? TaskManager::bytes(finder->memory) : std::string("missing")));
}

void TaskManagerTest::tipPlaces() {
    TaskManager& taskManager = app_.taskManager;
    taskManager.select(TaskPage::processes);
    pause(0.3);
    const bool onProcesses = taskManager.tipShowing();
    taskManager.select(TaskPage::settings);
    pause(0.3);
    const bool onSettings = taskManager.tipShowing();
    taskManager.select(TaskPage::processes);
    pause(0.3);
    app_.selfTest.log().check(tipName, onProcesses && !onSettings,
                              "on Processes " + DetailText::boolean(onProcesses) + ", on Settings " +
                                  DetailText::boolean(onSettings));
}

void TaskManagerTest::dockMeter() {
    TestOperations& ops = app_.selfTest.operations();
    TaskManager& taskManager = app_.taskManager;
    ResultLog& log = app_.selfTest.log();
    mac::Window& window = *taskManager.window();
    const mac::DockTile tile = mac::DockTile::window(static_cast<uint32_t>(window.windowNumber()));

    // 4: minimised, the tile shows the meter's picture, redrawn as the figures come in.
    const bool meterWas = taskManager.cpuMeterWhenMinimised();
    taskManager.setCPUMeterWhenMinimised(true);
    window.miniaturize();
    ops.waitFor(3.0, [this] { return minimised(); });
    const bool meter = tileHasPicture() && taskManager.dockMeterView();
    const int updatesBefore = taskManager.dockMeterUpdates();
    pause(2.6);
    const int updatesAfter = taskManager.dockMeterUpdates();
    std::vector<double> readings;
    if (CPUTileView* view = meter ? taskManager.dockMeterView() : nullptr) {
        readings = view->readings();
        const fs::path picture = mac::FileLocations::home() / meterPicture;
        std::error_code ec;
        fs::create_directories(picture.parent_path(), ec);
        // A picture that cannot be written changes nothing.
        mac::renderViewClear(*view, view->bounds().size).writePNG(picture.string());
    }
    const mac::Size tileSize = tile.size();
    log.check(
        meterName, meter && minimised() && updatesAfter > updatesBefore && !readings.empty(),
        "minimised " + DetailText::boolean(minimised()) + ", meter " + DetailText::boolean(meter) +
            ", updates " + std::to_string(updatesBefore) + " → " + std::to_string(updatesAfter) +
            ", latest " +
            (readings.empty() ? std::string("none")
                              : std::to_string(static_cast<int64_t>(std::lround(readings.back()))) + "%") +
            ", tile (" + oneDecimal(tileSize.width) + ", " + oneDecimal(tileSize.height) + ")");

    // 5: the switch takes the picture away and brings it back; the restored window leaves the
    // tile with the normal picture.
    taskManager.setCPUMeterWhenMinimised(false);
    const bool offRemoved = !tile.hasContent();
    const int updatesOff = taskManager.dockMeterUpdates();
    taskManager.setCPUMeterWhenMinimised(true);
    const bool onAgain = tileHasPicture() && taskManager.dockMeterUpdates() > updatesOff;
    window.deminiaturize();
    ops.waitFor(3.0, [this] { return !minimised(); });
    pause(0.4);
    const bool restored = !minimised();
    const bool meterAfter = tile.hasContent();
    log.check(switchName, offRemoved && onAgain && restored && !meterAfter,
              "off removed it " + DetailText::boolean(offRemoved) + ", on again " +
                  DetailText::boolean(onAgain) + ", restored " + DetailText::boolean(restored) +
                  ", meter after " + DetailText::boolean(meterAfter));

    // 6: minimising marked the tip done; shown again, its ✕ puts it away for good.
    taskManager.setCPUMeterWhenMinimised(meterWas);
    const bool goneAfterMinimising = !taskManager.tipShowing() && taskManager.tipDone();
    taskManager.setTipDone(false);
    taskManager.updateTip();
    const bool shownAgain = taskManager.tipShowing();
    taskManager.closeTipForChecks();
    const bool hidden = !taskManager.tipShowing();
    log.check(tipGoneName, goneAfterMinimising && shownAgain && hidden && taskManager.tipDone(),
              "after minimising " + DetailText::boolean(goneAfterMinimising) +
                  ", shown again for the ✕ test " + DetailText::boolean(shownAgain) + ", after ✕ " +
                  DetailText::boolean(hidden));
}

void TaskManagerTest::endTask() {
    TestOperations& ops = app_.selfTest.operations();
    ResultLog& log = app_.selfTest.log();
    if (textEditRuns()) {
        log.report(std::string("SKIP  ") + endTaskName + "  (TextEdit is already open)");
        return;
    }
    auto location = TextEditDocuments::textEditLocation();
    if (!location)
        return;
    // After a stop nothing new is started: the check is written as stopped.
    if (!app_.core.selfTest.stopped)
        mac::Workspace::openApplication(*location, TestOperations::freshLaunch());
    if (!ops.waitFor(8.0, textEditRuns)) {
        log.check(endTaskName, false, "TextEdit didn't open");
        return;
    }
    pause(1.5);
    const bool found = app_.taskManager.endTaskForChecks(TestOperations::textEditID);
    ops.waitFor(5.0, [] { return !textEditRuns(); });
    if (found && !textEditRuns()) {
        log.check(endTaskName, true, "TextEdit quit");
    } else if (found) {
        log.check(endTaskName, false, "TextEdit still running");
        ops.quitTextEdit();
    } else {
        log.check(endTaskName, false, "TextEdit not in the list");
        if (textEditRuns())
            ops.quitTextEdit();
    }
}

}  // namespace cv
