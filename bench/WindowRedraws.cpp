// What a person waits for in the windows opened by a key or a click, drawn at 2× after each
// change, against one 60 Hz frame and against the floor of filling and copying the same pixels:
// the settings window switching between two pages, the task manager's Processes list scrolled
// by one row, and a Finder window of 500 files with the selection moved by one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/DrawFloor.h"
#include "main/app/AppDelegate.h"
#include "main/taskmanager/ProcessesPage.h"
#include "platform/KeyCodes.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/apps/Finder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

namespace {

struct RedrawnApp {
    RedrawnApp() {
        scene.addScreen(1440, 900);
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::setMainBundlePath(home.home().appBundle());
        mac::sim::SimLoginItem::reset();
        mac::sim::setLaunchArguments({"Corvalen"});
        mac::Preferences::standard().set("welcomeFinished", true);
        delegate = std::make_unique<cv::AppDelegate>();
        delegate->applicationDidFinishLaunching();
        scene.settle();
    }
    ~RedrawnApp() { delegate.reset(); }
    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    std::unique_ptr<cv::AppDelegate> delegate;
};

// The settings window switching between the General and the Windows page, drawn each time.
void BM_SettingsPageSwitchDrawn(benchmark::State& state) {
    RedrawnApp app;
    auto& settings = app.delegate->settings;
    settings.show();
    app.scene.settle();
    bench::redrawAgainstFrameAndFloor(state, *settings.window(), [&](int run) {
        settings.select(run % 2 ? cv::SettingsSection::general : cv::SettingsSection::windows);
    });
}
BENCHMARK(BM_SettingsPageSwitchDrawn)->Unit(benchmark::kMillisecond);

// The task manager's Processes list scrolled down and up by one row, drawn each time.
void BM_ProcessesListScrolledOneRowDrawn(benchmark::State& state) {
    RedrawnApp app;
    auto& taskManager = app.delegate->taskManager;
    taskManager.show(cv::TaskPage::processes);
    app.scene.wait(1.5);
    cv::ProcessesPage* page = taskManager.processesPage();
    if (!page || !taskManager.window()) {
        state.SkipWithError("no Processes page");
        return;
    }
    const double row = page->table->rowHeight();
    bench::redrawAgainstFrameAndFloor(state, *taskManager.window(), [&](int run) {
        page->scroll->scrollTo({0, run % 2 ? 0 : row});
    });
}
BENCHMARK(BM_ProcessesListScrolledOneRowDrawn)->Unit(benchmark::kMillisecond);

// A Finder window of 500 files, the selection moved one file down or up by the arrow keys and
// the window drawn at 2× as the window server draws it, against one frame and the floor.
void BM_FinderWindow500FilesSelectionMovedDrawn(benchmark::State& state) {
    mac::sim::TemporaryHome home;
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    auto& finder = scene.launch<mac::sim::Finder>();
    finder.start();
    const auto folder = home.root() / "Documents" / "Many";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 500; ++i)
        std::ofstream(folder / ("File " + std::to_string(1000 + i) + ".txt")) << i;
    const uint32_t number = finder.openFolder(folder);
    scene.settle();
    scene.press(mac::KeyCode::down);
    scene.settle();
    const mac::sim::SimWindow* window = scene.windows().window(number);
    if (!window) {
        state.SkipWithError("no Finder window");
        return;
    }
    const int width = int(window->frame.width() * 2), height = int(window->frame.height() * 2);
    double seconds = 0, cpu = 0;
    int run = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = bench::threadSeconds();
        scene.press(run++ % 2 ? mac::KeyCode::up : mac::KeyCode::down);
        mac::Image drawn = mac::sim::DesktopRenderer::renderWindow(*window, width, height);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += bench::threadSeconds() - cpuStart;
        benchmark::DoNotOptimize(drawn);
    }
    const double runs = double(state.iterations());
    bench::reportAgainstFrameAndFloor(state, seconds / runs, cpu / runs, width, height);
}
BENCHMARK(BM_FinderWindow500FilesSelectionMovedDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
