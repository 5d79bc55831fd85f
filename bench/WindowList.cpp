// One on-screen window-list request with 200 application windows open.
#include <benchmark/benchmark.h>

#include "platform/WindowList.h"
#include "platform/sim/Scene.h"

using namespace mac;

// The scene is filled before the loop, so only the request and the release of its list are timed.
static void BM_OnScreenWindowList200(benchmark::State& state) {
    sim::Scene scene;
    scene.addScreen(1440, 900);
    scene.addScreen(1920, 1080, sim::Scene::Side::right);
    for (int a = 0; a < 10; ++a) {
        auto& app = scene.launch("com.example.app" + std::to_string(a), "App " + std::to_string(a));
        // Frames step by 13 points per window and 7 per application, so they overlap heavily; the
        // furthest reaches x 787 and y 523.
        for (int w = 0; w < 20; ++w)
            scene.openWindow(app, "Document " + std::to_string(w),
                             {double(40 + 13 * w), double(60 + 7 * a), 500, 400});
    }
    size_t n = 0;
    for (auto _ : state) {
        auto list = copyWindowList(WindowListOption::onScreenOnly | WindowListOption::excludeDesktopElements);
        // Overwritten on each pass, so the counter reports the last list's size, not a sum.
        n = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["windows"] = static_cast<double>(n);
}
BENCHMARK(BM_OnScreenWindowList200);

BENCHMARK_MAIN();
