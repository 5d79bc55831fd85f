// The New menu's two costly steps: reading the folder of a window whose items fill the walk's
// limits (goal: under 20 ms), and one menu request to the running Finder extension with its reply
// (goal: under 10 ms).
#include <benchmark/benchmark.h>

#include <fstream>

#include "main/finder/FinderWindowFolder.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/FinderSyncHost.h"
#include "tests/support/AXTreeApp.h"

using namespace mac;

static void BM_FolderPathAtTheWalksLimits(benchmark::State& state) {
    sim::Scene scene;
    scene.addScreen(1440, 900);
    auto& app = scene.launch<cv::test::AXTreeApp>();
    // Deeper than the walk goes and wider than it reads: every limit is met.
    for (int g = 0; g < 50; ++g) {
        uint32_t group = app.add(0);
        for (int i = 0; i < 60; ++i)
            app.add(group, "file:///Users/me/Documents/f" + std::to_string(i) + ".txt");
    }
    sim::WindowSpec spec;
    spec.title = "Documents";
    spec.frame = {100, 100, 600, 400};
    AXElement window = app.axElement(scene.openWindow(app, spec), 0);
    for (auto _ : state) {
        auto path = cv::FinderWindowFolder::folderPath(window);
        if (!path)
            state.SkipWithError("no folder");
        benchmark::DoNotOptimize(path);
    }
    state.counters["goal_ms"] = 20;
}
BENCHMARK(BM_FolderPathAtTheWalksLimits)->Unit(benchmark::kMillisecond);

static void BM_MenuRequestToTheExtension(benchmark::State& state) {
    sim::TemporaryHome home;
    std::ofstream(home.root() / ".system" / "pluginkit.json")
        << R"({"plugins": [{"path": ")" << home.home().extensionBundle().string()
        << R"(", "identifier": "com.corvalen.mac.FinderExtension", "version": "1"}], "elections": )"
        << R"({"com.corvalen.mac.FinderExtension": "use"}})";
    sim::FinderSyncHost host;
    host.sync();
    if (host.runningPids().size() != 1) {
        state.SkipWithError("the extension did not start; build Pellory first");
        return;
    }
    for (auto _ : state) {
        auto items = host.menuItems(1, home.root() / "Documents");
        if (items.empty())
            state.SkipWithError("no menu");
        benchmark::DoNotOptimize(items);
    }
    state.counters["goal_ms"] = 10;
}
BENCHMARK(BM_MenuRequestToTheExtension)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
