// Drawing the simulated screen: a full redraw of a 1440 × 900 screen at 1x and 2x, and the
// redraw of the area of one changed window, which is what the window viewer does when one
// window changes.
#include <benchmark/benchmark.h>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"

namespace {

struct Screen {
    Screen() {
        scene.addScreen(1440, 900);
        auto& app = scene.launch("com.example.app", "App");
        for (int i = 0; i < 6; ++i)
            windows.push_back(scene.openWindow(app, "Window " + std::to_string(i),
                                               {80.0 + 60 * i, 60.0 + 40 * i, 520, 360}));
    }
    mac::sim::Scene scene;
    std::vector<uint32_t> windows;
};

void BM_FullRedraw(benchmark::State& state) {
    Screen s;
    const double scale = static_cast<double>(state.range(0));
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(1440 * scale),
                                                         static_cast<int>(900 * scale));
    auto draw = [&] {
        cairo_t* cr = cairo_create(canvas);
        cairo_scale(cr, scale, scale);
        mac::sim::DesktopRenderer::drawDesktop(cr, s.scene.desktop());
        cairo_destroy(cr);
    };
    draw();  // the fonts' caches fill on the first picture at a scale
    for (auto _ : state)
        draw();
    cairo_surface_destroy(canvas);
    state.counters["pixels"] = 1440 * 900 * scale * scale;
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_OneChangedWindow(benchmark::State& state) {
    Screen s;
    const double scale = static_cast<double>(state.range(0));
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(1440 * scale),
                                                         static_cast<int>(900 * scale));
    mac::Rect changed;
    s.scene.windows().addDamageObserver([&](const mac::Rect& area) { changed = area; });
    for (auto _ : state) {
        s.scene.windows().contentChanged(s.windows[2]);
        cairo_t* cr = cairo_create(canvas);
        cairo_scale(cr, scale, scale);
        cairo_rectangle(cr, changed.minX(), changed.minY(), changed.width(), changed.height());
        cairo_clip(cr);
        mac::sim::DesktopRenderer::drawDesktop(cr, s.scene.desktop());
        cairo_destroy(cr);
    }
    cairo_surface_destroy(canvas);
}
BENCHMARK(BM_OneChangedWindow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
