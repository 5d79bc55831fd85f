// The welcome guide's pages: building each page and drawing it at twice its size, against one
// frame at 60 Hz ("frames" is the share of one frame a page takes).
#include <benchmark/benchmark.h>

#include <chrono>

#include "main/onboarding/WelcomeController.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/ui/Rendering.h"

namespace {

constexpr double frameMilliseconds = 1000.0 / 60;

void BM_BuildAndDrawWelcomePage(benchmark::State& state) {
    mac::sim::Scene scene({.accessibilityTrusted = false});
    scene.addScreen(1440, 900);
    mac::sim::TemporaryHome home;
    mac::sim::setPreferencesFolder(home.home().preferences());
    const auto page = cv::WelcomeController::Page(state.range(0));
    double milliseconds = 0;
    {
        cv::WelcomeController welcome([](cv::Fix, bool) {});
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            welcome.show(page);
            auto bitmap = mac::renderView(*welcome.window()->contentView(), {540, 620}, 2);
            benchmark::DoNotOptimize(bitmap);
            milliseconds +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    state.counters["frames"] = milliseconds / double(state.iterations()) / frameMilliseconds;
}
BENCHMARK(BM_BuildAndDrawWelcomePage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
