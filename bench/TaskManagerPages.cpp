// The task manager pages' costs: drawing a full-history graph (600 × 250 points at 2x), the Dock
// meter tile (128 points at 2x), one Performance page update per tick, and reading 200 startup
// job files as the Startup apps page does when it is built.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "main/taskmanager/CPUTileView.h"
#include "main/taskmanager/GraphView.h"
#include "main/taskmanager/PerformancePage.h"
#include "main/taskmanager/PerformanceSampler.h"
#include "main/taskmanager/StartupItems.h"
#include "main/taskmanager/TMFont.h"
#include "platform/FileLocations.h"
#include "platform/MachineStatistics.h"
#include "platform/ProcessStatistics.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"
#include "platform/ui/Rendering.h"

namespace {

// Sixty made-up readings that are the same on every run, so the timings compare like with like.
// The remainder runs from 0 to 16, which maps to 10 through 90: i = 0 gives 50 - 40 = 10, i = 1
// gives remainder 3 and so 25, i = 2 gives 6 and so 40. The pattern repeats after 17 values.
std::vector<double> wave() {
    std::vector<double> values;
    for (int i = 0; i < 60; ++i)
        values.push_back(50 + 40 * ((i * 37) % 17 - 8) / 8.0);
    return values;
}

void BM_GraphFullHistory600x250At2x(benchmark::State& state) {
    mac::sim::TemporaryHome home;
    mac::Preferences prefs = mac::Preferences::standard();
    cv::TMFont fonts(prefs, std::nullopt);
    cv::GraphView graph(fonts, cv::TaskManagerSettings(prefs));
    graph.showsAxes = true;
    // Set once ahead of the loop, so the runs time the drawing and not the handing over of values.
    graph.setValues(wave());
    for (auto _ : state)
        benchmark::DoNotOptimize(mac::renderView(graph, {600, 250}, 2));
}
BENCHMARK(BM_GraphFullHistory600x250At2x)->Unit(benchmark::kMicrosecond);

// The timed work includes turning the drawn view into an image with toImage(), not the drawing
// alone.
void BM_MeterTile128At2x(benchmark::State& state) {
    cv::CPUTileView tile;
    tile.setReadings(wave());
    for (auto _ : state)
        benchmark::DoNotOptimize(mac::renderView(tile, {128, 128}, 2).toImage());
}
BENCHMARK(BM_MeterTile128At2x)->Unit(benchmark::kMicrosecond);

void BM_PerformancePageUpdate(benchmark::State& state) {
    mac::sim::TemporaryHome home;
    mac::Preferences prefs = mac::Preferences::standard();
    cv::TMFont fonts(prefs, std::nullopt);
    cv::PerformanceSampler sampler(mac::MachineStatistics::system());
    // Takes as many samples as the history is long before the page exists, so the updates are not
    // timed on a short history.
    for (size_t i = 0; i < cv::PerformanceSampler::historyLength; ++i)
        sampler.sample();
    const auto& machine = mac::MachineStatistics::system();
    const auto& processes = mac::ProcessStatistics::system();
    // The callbacks capture by reference, so `machine` and `processes` are declared before the
    // page and outlive it.
    cv::PerformancePage page({sampler, [&] { return static_cast<int>(processes.listAllPids().size()); },
                              [&] { return machine.uptime(); }},
                             fonts, cv::TaskManagerSettings(prefs));
    page.setFrame({0, 0, 670, 600});
    const auto kind = static_cast<cv::PerformancePage::Kind>(state.range(0));
    page.choose(kind);
    for (auto _ : state) {
        page.update();
        // Layout is timed together with the update, so the cost of any layout the update calls for
        // is counted too.
        page.layoutSubtreeIfNeeded();
    }
    state.SetLabel(cv::PerformancePage::title(kind));
}
// DenseRange includes both ends: four runs, one for each page kind from 0 to 3.
BENCHMARK(BM_PerformancePageUpdate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_StartupItemsList200(benchmark::State& state) {
    mac::sim::TemporaryHome home;
    const auto folder = mac::FileLocations::launchAgents();
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 200; ++i) {
        const std::string label = "org.bench.agent" + std::to_string(i);
        // The 200 jobs share 50 application paths, four jobs to each: jobs 7, 57, 107 and 157 all
        // point into App7.app.
        mac::PrefValue::Dictionary job{
            {"Label", label},
            {"ProgramArguments", mac::PrefValue::List{"/Applications/App" + std::to_string(i % 50) +
                                                      ".app/Contents/MacOS/agent"}}};
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the list is read. Odd jobs are written as XML and even ones as binary,
        // 100 of each, so both decoders are timed.
        std::ofstream(folder / (label + ".plist"), std::ios::binary)
            << mac::sim::encodePlist(mac::PrefValue(job),
                                     i % 2 ? mac::sim::PlistFormat::xml : mac::sim::PlistFormat::binary)
                   .value();
    }
    size_t items = 0;
    for (auto _ : state)
        items = cv::StartupItems::list().size();
    // The count from the last pass, reported so that a run that found too few jobs shows up beside
    // its time.
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_StartupItemsList200)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
