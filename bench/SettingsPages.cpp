// The settings window's own pages and the settings file: building the General page and the My
// Usage page with all 27 fixes ranked (page build and window layout, as a page switch does),
// against the budget of one 60 Hz frame (16.7 ms) and against switching to the Windows page,
// the biggest page of fixes, measured in the same program; and reading plus applying a settings
// file of a full 1 MiB (a list of excluded apps padded with spaces) to a scratch suite.
#include <benchmark/benchmark.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "main/app/AppDelegate.h"
#include "main/settings/SettingsBackup.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"

namespace {

constexpr double frameMs = 1000.0 / 60;

struct Running {
    Running() {
        scene.addScreen(1440, 900);
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::setMainBundlePath(home.home().appBundle());
        mac::sim::SimLoginItem::reset();
        mac::sim::setLaunchArguments({"Corvalen"});
        mac::Preferences::standard().set("welcomeFinished", true);
        delegate = std::make_unique<cv::AppDelegate>();
        delegate->applicationDidFinishLaunching();
        // Every fix counted, each a different number of times.
        for (size_t i = 0; i < cv::Fix::count; ++i)
            for (size_t n = 0; n <= i; ++n)
                delegate->core.usage.add(cv::Fix::allCases[i]);
        delegate->core.excludedApps.setBundles(
            {"com.apple.TextEdit", "com.example.game", "com.example.remote"});
        delegate->settings.show();
        scene.settle();
    }
    ~Running() { delegate.reset(); }
    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    std::unique_ptr<cv::AppDelegate> delegate;
};

// Switches between `section` and `other` each iteration, building and laying out the page.
void pageSwitch(benchmark::State& state, cv::SettingsSection section) {
    Running running;
    auto& settings = running.delegate->settings;
    for (auto _ : state) {
        settings.select(section);
        settings.window()->layoutIfNeeded();
        state.PauseTiming();
        settings.select(cv::SettingsSection::feedback);
        settings.window()->layoutIfNeeded();
        state.ResumeTiming();
    }
    state.counters["frame_ms"] = frameMs;
}

void BM_BuildWindowsPage(benchmark::State& state) {
    pageSwitch(state, cv::SettingsSection::windows);
}
BENCHMARK(BM_BuildWindowsPage)->Unit(benchmark::kMillisecond);

void BM_BuildGeneralPage(benchmark::State& state) {
    pageSwitch(state, cv::SettingsSection::general);
}
BENCHMARK(BM_BuildGeneralPage)->Unit(benchmark::kMillisecond);

void BM_BuildUsagePage27Ranked(benchmark::State& state) {
    pageSwitch(state, cv::SettingsSection::myUsage);
}
BENCHMARK(BM_BuildUsagePage27Ranked)->Unit(benchmark::kMillisecond);

// A settings file of `bytes` bytes: every fix, the options, 200 excluded apps and padding.
std::string fullFile(size_t bytes) {
    nlohmann::json fixes = nlohmann::json::object();
    for (cv::Fix fix : cv::Fix::allCases)
        fixes[std::string(fix.rawValue())] = true;
    nlohmann::json apps = nlohmann::json::array();
    for (int i = 0; i < 200; ++i)
        apps.push_back("com.example.app" + std::to_string(1000 + i));
    std::string text = nlohmann::json{
        {"format", "com.corvalen.settings"},
        {"fixes", fixes},
        {"options",
         {{"excludedApps", apps},
          {"keepOnTopThickness", 6},
          {"appearance", "dark"},
          {"altTabSearch",
           false}}}}.dump(2);
    text.resize(bytes - 1, ' ');
    return text + "\n";
}

void BM_ReadAndApply1MiB(benchmark::State& state) {
    Running running;
    const std::string file = fullFile(cv::SettingsBackup::maxFileSize);
    auto suite = mac::Preferences::suite("com.corvalen.benchscratch");
    for (auto _ : state) {
        auto contents = cv::SettingsBackup::read(file);
        benchmark::DoNotOptimize(cv::SettingsBackup::apply(*contents, *suite));
    }
    state.counters["frame_ms"] = frameMs;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_ReadAndApply1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
