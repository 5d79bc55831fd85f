// The settings window's costs on the simulated screen at 2x: opening it up to the first
// composited frame, switching pages, and one search keystroke matching all nine pages and
// updating the sidebar (a word no page has, so no page is selected; the page a search selects
// costs what a page switch costs). A frame at 60 Hz is 16.7 ms.
//
// Opening is measured twice. In a running application (the usual case: its fonts were
// registered at launch) each iteration launches a new application in the same process and home
// and opens its window, which is built from nothing. Cold, each iteration starts on a new home,
// so the brand font is registered from a new file and every kept font and text measurement is
// thrown away first: the figure of the very first window a process draws.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "main/app/AppDelegate.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"

namespace {

struct Running {
    Running() {
        scene.addScreen(1440, 900);
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::setMainBundlePath(home.home().appBundle());
        mac::sim::SimLoginItem::reset();
        mac::sim::setLaunchArguments({"Corvalen"});
        launch();
        canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1440 * 2, 900 * 2);
        damage = scene.windows().addDamageObserver([this](const mac::Rect& area) {
            if (changed.isEmpty()) {
                changed = area;
                return;
            }
            const double x0 = std::min(changed.minX(), area.minX()),
                         y0 = std::min(changed.minY(), area.minY());
            changed = {x0, y0, std::max(changed.maxX(), area.maxX()) - x0,
                       std::max(changed.maxY(), area.maxY()) - y0};
        });
    }
    ~Running() {
        scene.windows().removeDamageObserver(damage);
        delegate.reset();
        cairo_surface_destroy(canvas);
    }
    // A new application in the same process and home.
    void launch() {
        delegate.reset();
        scene.settle();
        delegate = std::make_unique<cv::AppDelegate>();
        delegate->applicationDidFinishLaunching();
    }
    // Lays the window out and composites the area it changed, as the viewer's next frame does.
    void frame() {
        if (auto* w = delegate->settings.window())
            w->layoutIfNeeded();
        scene.settle();
        cairo_t* cr = cairo_create(canvas);
        cairo_scale(cr, 2, 2);
        if (changed.width() > 0) {
            cairo_rectangle(cr, changed.minX(), changed.minY(), changed.width(), changed.height());
            cairo_clip(cr);
        }
        mac::sim::DesktopRenderer::drawDesktop(cr, scene.desktop());
        cairo_destroy(cr);
        changed = {};
    }
    mac::Rect changed;
    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    std::unique_ptr<cv::AppDelegate> delegate;
    cairo_surface_t* canvas = nullptr;
    uint64_t damage = 0;
};

void BM_ShowToFirstFrame(benchmark::State& state) {
    Running running;
    running.frame();
    for (auto _ : state) {
        state.PauseTiming();
        running.launch();
        running.frame();
        state.ResumeTiming();
        running.delegate->settings.show(cv::SettingsSection::windows);
        running.frame();
    }
}
BENCHMARK(BM_ShowToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ShowToFirstFrameCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto running = std::make_unique<Running>();
        running->frame();
        state.ResumeTiming();
        running->delegate->settings.show(cv::SettingsSection::windows);
        running->frame();
        state.PauseTiming();
        running.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowToFirstFrameCold)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageSwitch(benchmark::State& state) {
    Running running;
    running.delegate->settings.show();
    running.frame();
    size_t i = 0;
    for (auto _ : state) {
        running.delegate->settings.select(cv::SettingsSection::allCases[i++ % cv::SettingsSection::count]);
        running.frame();
    }
}
BENCHMARK(BM_PageSwitch)->Unit(benchmark::kMillisecond);

// The page switch without drawing: building the page and laying the window out.
void BM_PageBuild(benchmark::State& state) {
    Running running;
    running.delegate->settings.show();
    running.frame();
    size_t i = 0;
    for (auto _ : state) {
        running.delegate->settings.select(cv::SettingsSection::allCases[i++ % cv::SettingsSection::count]);
        running.delegate->settings.window()->layoutIfNeeded();
    }
}
BENCHMARK(BM_PageBuild)->Unit(benchmark::kMillisecond);

// The page switch's drawing alone: compositing the whole window with the page already built.
void BM_WindowDraw(benchmark::State& state) {
    Running running;
    running.delegate->settings.show();
    running.frame();
    const auto number = static_cast<uint32_t>(running.delegate->settings.window()->windowNumber());
    const mac::Rect area = running.scene.windows().window(number)->frame;
    for (auto _ : state) {
        running.changed = area;
        running.frame();
    }
}
BENCHMARK(BM_WindowDraw)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    Running running;
    running.delegate->settings.show();
    running.frame();
    mac::SearchField& field = *running.delegate->settings.searchField();
    bool odd = false;
    for (auto _ : state) {
        field.setStringValue((odd = !odd) ? "zzq" : "zzqx");
        field.sendAction();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
