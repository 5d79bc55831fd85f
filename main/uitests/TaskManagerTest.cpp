#include "main/uitests/TaskManagerTest.h"

#include <cmath>
#include <cstdio>

#include "main/core/app/Coordinates.h"
#include "main/core/look/ClosureButton.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/taskmanager/CPUTileView.h"
#include "main/taskmanager/MeterTip.h"
#include "main/taskmanager/PerformancePage.h"
#include "main/taskmanager/ProcessesPage.h"
#include "main/taskmanager/TaskNavRow.h"
#include "main/uitests/LookRules.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/uitests/TextEditDocuments.h"
#include "platform/DockTile.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TableView.h"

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
const char* const figuresName = "Task Manager: Performance shows the figures as soon as it opens";
const char* const placeName = "Task Manager: its place on screen is kept for the next start";
const char* const stopsName = "Task Manager: closing it stops its measuring";
const char* const sidebarName =
    "Task Manager: the sidebar stands apart, with a bigger heading and a plain link";
const char* const tipClearName =
    "Task Manager: the CPU meter tip sits under the list, covering none of it, as far from it as from the "
    "bottom";

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool textEditRuns() {
    return TestOperations::runningApp(TestOperations::textEditID).has_value();
}

// Where a click lands in the middle of a rectangle of a view of one of Corvalen's windows (the
// whole view by default), in window-server coordinates; nothing for a view outside every window.
std::optional<mac::Point> centreOnScreen(const mac::View& view,
                                         std::optional<mac::Rect> part = std::nullopt) {
    const mac::Window* window = view.window();
    if (!window)
        return std::nullopt;
    const mac::Rect inWindow = view.convertTo(part.value_or(view.bounds()), nullptr);
    const mac::Rect content = window->contentRectForFrame(window->frame());
    return Coordinates::flip(mac::Point{content.minX() + inWindow.midX(), content.minY() + inWindow.midY()});
}

// The frame the window server keeps for a window's next start, "x y width height".
std::optional<mac::Rect> keptFrame(const std::string& autosaveName) {
    const std::optional<std::string> text =
        mac::Preferences::standard().text("NSWindow Frame " + autosaveName);
    double x = 0, y = 0, width = 0, height = 0;
    if (!text || std::sscanf(text->c_str(), "%lf %lf %lf %lf", &x, &y, &width, &height) != 4)
        return std::nullopt;
    return mac::Rect{x, y, width, height};
}

// Every text of the labels within a view, as a person reads them.
std::vector<std::string> texts(const mac::View& view) {
    std::vector<std::string> out;
    if (auto* field = dynamic_cast<const mac::TextField*>(&view); field && !field->isHidden())
        out.push_back(field->stringValue());
    for (const auto& sub : view.subviews())
        for (std::string& text : texts(*sub))
            out.push_back(std::move(text));
    return out;
}

std::string colourText(const mac::RGBA& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                  static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
    return text;
}

double colourDistance(const mac::RGBA& a, const mac::RGBA& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The pixels of `area` (pixels, top-left origin) that stand out from its commonest colour.
mac::Rect inkBox(const mac::Bitmap& picture, const mac::Rect& area) {
    const mac::RGBA ground = LookRules::commonestColour(picture, area, {1, 1, 1, 1});
    const LookRules::PixelBox box = LookRules::pixelBox(picture, area);
    int x0 = box.x1, y0 = box.y1, x1 = box.x0, y1 = box.y0;
    box.forEach([&](int x, int y) {
        if (colourDistance(picture.pixel(x, y), ground) < 0.25)
            return;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    });
    return x1 > x0 ? mac::Rect{double(x0), double(y0), double(x1 - x0), double(y1 - y0)} : mac::Rect{};
}

// A view's place in its window, in points from the window's top left.
mac::Rect inPicture(const mac::View& view, double scale) {
    return LookRules::pixelRect(view.convertTo(view.bounds(), nullptr), *view.window(), scale);
}

bool sameFrame(const mac::Rect& a, const mac::Rect& b) {
    return std::abs(a.minX() - b.minX()) < 0.5 && std::abs(a.minY() - b.minY()) < 0.5 &&
           std::abs(a.width() - b.width()) < 0.5 && std::abs(a.height() - b.height()) < 0.5;
}

}  // namespace

SelfTestPart TaskManagerTest::part(RunningApp& app) {
    return {"taskmanager", [&app](const fs::path&) { TaskManagerTest(app).run(); }, false, checkNames(), {}};
}

std::vector<std::string> TaskManagerTest::checkNames() {
    return {opensName,    figuresName, placeName,  sidebarName, listName,    tipName,
            tipClearName, meterName,   switchName, tipGoneName, endTaskName, stopsName};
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
    if (mac::Window* window = app_.taskManager.window()) {
        window->close();
        stopsMeasuring();
    }
}

// Closed, the task manager takes no more samples: none comes in two of its periods.
void TaskManagerTest::stopsMeasuring() {
    TaskManager& taskManager = app_.taskManager;
    const int ticks = taskManager.ticks();
    const std::optional<double> period = interval(taskManager.settings().updateSpeed());
    pause(2 * period.value_or(1.0));
    app_.selfTest.log().check(stopsName, taskManager.ticks() == ticks,
                              "samples after closing " + std::to_string(taskManager.ticks() - ticks));
}

void TaskManagerTest::steps() {
    TestOperations& ops = app_.selfTest.operations();
    TaskManager& taskManager = app_.taskManager;
    const std::vector<PerformanceSampler::Sample> samplesBefore = taskManager.performance().history();
    ops.press(mac::KeyCode::escape, controlShift);
    const bool opened =
        ops.waitFor(3.0, [&] { return taskManager.window() && taskManager.window()->isVisible(); });
    app_.selfTest.log().check(opensName, opened);
    if (opened) {
        figuresAtOnce(samplesBefore);
        keptPlace();
        sidebarLook();
    }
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

// Performance, clicked in the sidebar just after the window opened, reads the machine's memory
// in use now: a sample taken on opening, not "Zero KB" (or the figures of the last time the
// window was open) until the first timed sample.
void TaskManagerTest::figuresAtOnce(const std::vector<PerformanceSampler::Sample>& before) {
    TestOperations& ops = app_.selfTest.operations();
    TaskManager& taskManager = app_.taskManager;
    const auto& rows = taskManager.navRows();
    const auto performance = rows.find(TaskPage::performance), processes = rows.find(TaskPage::processes);
    std::string memory = "no Performance row";
    if (performance != rows.end()) {
        if (auto at = centreOnScreen(*performance->second))
            ops.click(*at);
        memory = "Performance not shown";
        if (PerformancePage* page = taskManager.performancePage())
            for (const std::string& text : texts(*page))
                if (text.find(" / ") != std::string::npos)
                    memory = text;
    }
    const auto& now = taskManager.performance().history();
    const bool sampled =
        now.size() != before.size() || (!now.empty() && (now.back().memoryUsed != before.back().memoryUsed ||
                                                         now.back().cpu != before.back().cpu));
    app_.selfTest.log().check(
        figuresName, sampled && memory.find(" / ") != std::string::npos && memory.rfind("Zero", 0) != 0,
        "memory " + memory + ", sampled on opening " + DetailText::boolean(sampled));
    if (processes != rows.end())
        if (auto at = centreOnScreen(*processes->second))
            ops.click(*at);
}

// The sidebar as a person sees it in the window's picture: a band of its own colour from the
// window's top edge to its bottom, a heading whose letters stand taller than the rows' titles,
// and "More details…" as plain link text on the sidebar's colour, no button around it.
void TaskManagerTest::sidebarLook() {
    TaskManager& taskManager = app_.taskManager;
    mac::Window& window = *taskManager.window();
    const auto& rows = taskManager.navRows();
    const auto settingsRow = rows.find(TaskPage::settings), startupRow = rows.find(TaskPage::startup);
    mac::View* sidebar = settingsRow != rows.end() ? settingsRow->second->superview() : nullptr;
    const mac::TextField* heading = nullptr;
    const mac::View* link = nullptr;
    if (sidebar)
        for (const auto& view : sidebar->subviews()) {
            if (auto* field = dynamic_cast<const mac::TextField*>(view.get());
                field && field->stringValue() == "Task Manager")
                heading = field;
            if (auto* button = dynamic_cast<const ClosureButton*>(view.get());
                button && button->title() == "More details…")
                link = button;
        }
    if (!sidebar || !heading || !link || startupRow == rows.end()) {
        app_.selfTest.log().check(sidebarName, false, "no sidebar with its heading and link");
        return;
    }
    const double scale = 2;
    const mac::Bitmap picture = mac::renderWindow(window, scale);
    const mac::Rect side = inPicture(*sidebar, scale);
    // A column right of every row and of the title bar's buttons; its ends just inside the
    // window's one-point border.
    const int x = static_cast<int>(side.maxX() - 5 * scale), middle = picture.height() / 2;
    const mac::RGBA band = picture.pixel(x, middle),
                    page = picture.pixel(static_cast<int>(side.maxX() + 4 * scale), middle);
    // A faint tint, yet one a person sees beside the page.
    const bool apart = colourDistance(band, page) > 1.5 / 255;
    const bool edgeToEdge =
        colourDistance(picture.pixel(x, static_cast<int>(scale)), band) < 0.01 &&
        colourDistance(picture.pixel(x, picture.height() - 1 - static_cast<int>(scale)), band) < 0.01;
    const mac::Rect headingInk = inkBox(picture, inPicture(*heading, scale));
    const mac::Rect rowInk = inkBox(picture, inPicture(startupRow->second->label(), scale));
    const bool bigger = headingInk.height() >= 1.15 * rowInk.height() && rowInk.height() > 0;
    const mac::RGBA linkGround = LookRules::commonestColour(picture, inPicture(*link, scale), band);
    const bool plainLink = colourDistance(linkGround, band) < 0.01;
    app_.selfTest.log().check(sidebarName, apart && edgeToEdge && bigger && plainLink,
                              "sidebar " + colourText(band) + ", page " + colourText(page) +
                                  ", top to bottom " + DetailText::boolean(edgeToEdge) + ", letters " +
                                  std::to_string(static_cast<int>(headingInk.height())) + " px against " +
                                  std::to_string(static_cast<int>(rowInk.height())) + " px, plain link " +
                                  DetailText::boolean(plainLink));
}

// The frame kept under the window's name, which the next start opens it at, is where the
// window is after it moved.
void TaskManagerTest::keptPlace() {
    mac::Window& window = *app_.taskManager.window();
    // Moved a point and back, as a drag of its title bar moves it: each move is kept.
    const mac::Rect frame = window.frame();
    window.setFrame({frame.minX() + 1, frame.minY(), frame.width(), frame.height()}, false);
    window.setFrame(frame, false);
    const std::optional<mac::Rect> kept = keptFrame(frameName);
    app_.selfTest.log().check(placeName, kept && sameFrame(*kept, window.frame()),
                              "kept " + (kept ? mac::rectText(*kept) : std::string("none")) + ", window " +
                                  mac::rectText(window.frame()));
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
    // The page ends above the tip, so none of the list hides behind it, and the tip stands in
    // the middle of the room under the list.
    bool clear = false;
    std::string clearDetail = "no tip";
    if (onProcesses && taskManager.processesPage() && taskManager.window()) {
        const mac::Rect list = inPicture(*taskManager.processesPage(), 1);
        const mac::Rect tip = inPicture(*taskManager.tipStrip(), 1);
        const double above = tip.minY() - list.maxY();
        const double below = taskManager.window()->frame().height() - tip.maxY();
        clear = above >= 0 && std::abs(above - below) < 0.5;
        clearDetail = "list ends at " + std::to_string(static_cast<int>(list.maxY())) + ", tip from " +
                      std::to_string(static_cast<int>(tip.minY())) + " to " +
                      std::to_string(static_cast<int>(tip.maxY())) + " of " +
                      std::to_string(static_cast<int>(taskManager.window()->frame().height()));
    }
    taskManager.select(TaskPage::settings);
    pause(0.3);
    const bool onSettings = taskManager.tipShowing();
    taskManager.select(TaskPage::processes);
    pause(0.3);
    app_.selfTest.log().check(tipName, onProcesses && !onSettings,
                              "on Processes " + DetailText::boolean(onProcesses) + ", on Settings " +
                                  DetailText::boolean(onSettings));
    app_.selfTest.log().check(tipClearName, clear, clearDetail);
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
    // Minimising marks the tip done and takes it away at once (checked in 6).
    const bool goneAfterMinimising = !taskManager.tipShowing() && taskManager.tipDone();
    const bool meter = tileHasPicture() && taskManager.dockMeterView();
    const int updatesBefore = taskManager.dockMeterUpdates();
    const std::vector<double> readingsBefore =
        meter ? taskManager.dockMeterView()->readings() : std::vector<double>{};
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
        meterName,
        meter && minimised() && updatesAfter > updatesBefore && !readings.empty() &&
            readings != readingsBefore,
        "minimised " + DetailText::boolean(minimised()) + ", meter " + DetailText::boolean(meter) +
            ", updates " + std::to_string(updatesBefore) + " → " + std::to_string(updatesAfter) +
            ", readings " + std::to_string(readingsBefore.size()) + " → " + std::to_string(readings.size()) +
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
    std::string seen;
    const bool ended = endByClicks(seen);
    if (ended) {
        log.check(endTaskName, true, "TextEdit quit");
    } else {
        log.check(endTaskName, false, seen);
        if (textEditRuns())
            ops.quitTextEdit();
    }
}

// As a person ends an app: Control+Shift+Escape brings the task manager forward, the app's name
// typed into its search finds the row, a click selects it, the selection outlasts the next
// refresh of the list, and End Task quits the app. The search is emptied again after.
bool TaskManagerTest::endByClicks(std::string& seen) {
    TestOperations& ops = app_.selfTest.operations();
    TaskManager& taskManager = app_.taskManager;
    ops.press(mac::KeyCode::escape, controlShift);
    ProcessesPage* page = taskManager.processesPage();
    if (!page ||
        !ops.waitFor(2.0, [&] { return taskManager.window() && taskManager.window()->isKeyWindow(); })) {
        seen = "the Processes page didn't come forward";
        return false;
    }
    auto textEditRow = [&] {
        const auto& rows = taskManager.rows();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            const ProcessGroup& g = taskManager.groups()[rows[i].group];
            if (!rows[i].isHeader() && g.app && g.app->bundleIdentifier() == TestOperations::textEditID)
                return i;
        }
        return -1;
    };
    if (auto at = centreOnScreen(*page->search))
        ops.click(*at);
    ops.typeText("TextEdit");
    const bool listed = ops.waitFor(5.0, [&] { return textEditRow() >= 0; });
    bool ended = false;
    if (!listed) {
        seen = "TextEdit not in the list (search \"" + taskManager.filter() + "\")";
    } else {
        mac::TableView& table = *page->table;
        const int row = textEditRow();
        if (auto at = centreOnScreen(table, table.rectOfRow(row)))
            ops.click(*at);
        const bool selected = ops.waitFor(1.0, [&] { return table.selectedRow() == row; });
        const int samples = taskManager.processSamples();
        ops.waitFor(5.0, [&] { return taskManager.processSamples() > samples; });
        const bool kept =
            textEditRow() >= 0 && table.selectedRow() == textEditRow() && page->endButton->isEnabled();
        if (auto at = centreOnScreen(*page->endButton))
            ops.click(*at);
        ended = ops.waitFor(5.0, [] { return !textEditRuns(); });
        seen = "TextEdit still running (selected by a click " + DetailText::boolean(selected) +
               ", kept over a refresh " + DetailText::boolean(kept) + ")";
    }
    page->search->setStringValue("");
    page->search->sendAction();
    return ended;
}

}  // namespace cv
