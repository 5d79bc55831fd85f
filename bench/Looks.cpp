// What the simulated Mac's looks cost. Each benchmark times its subject and its baseline in the
// same run, in this thread's processor time, and prints their ratio:
// - a translucent panel's frame with what lies beneath blurred, against the same frame with the
//   panel merely translucent (goal: at most 1.5×), and the same while the window beneath redraws
//   before every frame (the worst case: its blur is made afresh each time);
// - a frame of 200 labelled items drawn with the icon theme's cached art, against the same frame
//   with the plain squares drawn before (goal: at most 1.2×).
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/sim/BackdropBlur.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/IconTheme.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/AppPainting.h"

namespace {

using namespace mac;

double looksThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A switcher-sized panel (HUD material, rounded) over a busy document window on a 1440 × 900
// screen, drawn at 2× over its frame and the blur's reach: what the screen redraws when the
// panel changes. With `beneathRedraws` the document reports a change before every frame, so
// that the blur kept from the last frame serves nowhere: the worst case.
void blurredPanelFrameAgainstPlain(benchmark::State& state, bool beneathRedraws) {
    sim::TemporaryHome home;
    sim::Scene scene;
    scene.addScreen(1440, 900, 2);
    auto& app = scene.launch("com.example.looks", "Looks");
    sim::WindowSpec doc;
    doc.title = "Document";
    doc.frame = {200, 150, 1000, 600};
    doc.painter = [](cairo_t* cr, double w, double h) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (double y = 12; y < h; y += 18)
            sim::AppPainting::text(cr, "The quick brown fox jumps over the lazy dog, again and again.", 12, y,
                                   w - 24, 13, 0x222222);
    };
    const uint32_t docNumber = scene.openWindow(app, doc);
    sim::WindowSpec panel;
    panel.title = "Panel";
    panel.titled = false;
    panel.frame = {370, 330, 700, 240};
    panel.painter = [](cairo_t* cr, double w, double h) {
        sim::AppPainting::roundedRect(cr, 0, 0, w, h, 40);
        cairo_set_source_rgba(cr, 0.11, 0.11, 0.12, 0.82);
        cairo_fill(cr);
    };
    const uint32_t number = scene.openWindow(app, panel);
    sim::SimWindow* w = scene.windows().window(number);
    const auto areas = [w] { return std::vector<Rect>{{0, 0, w->frame.width(), w->frame.height()}}; };
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2880, 1800);
    const double reach = sim::BackdropBlur::radius + 1;
    auto draw = [&] {
        if (beneathRedraws)
            scene.windows().contentChanged(docNumber);
        cairo_t* cr = cairo_create(canvas);
        cairo_scale(cr, 2, 2);
        cairo_rectangle(cr, w->frame.minX() - reach, w->frame.minY() - reach, w->frame.width() + 2 * reach,
                        w->frame.height() + 2 * reach);
        cairo_clip(cr);
        sim::DesktopRenderer::drawDesktop(cr, scene.desktop());
        cairo_destroy(cr);
    };
    w->spec.backdrop = areas;
    draw();
    double blurred = 0, plain = 0;
    for (auto _ : state) {
        w->spec.backdrop = areas;
        double start = looksThreadSeconds();
        draw();
        blurred += looksThreadSeconds() - start;
        w->spec.backdrop = nullptr;
        start = looksThreadSeconds();
        draw();
        plain += looksThreadSeconds() - start;
    }
    cairo_surface_destroy(canvas);
    const double runs = double(state.iterations());
    state.counters["blurredMs"] = blurred / runs * 1000;
    state.counters["plainMs"] = plain / runs * 1000;
    state.counters["ratio"] = blurred / plain;
}

void BM_BlurredPanelFrameAgainstPlain(benchmark::State& state) {
    blurredPanelFrameAgainstPlain(state, false);
}
BENCHMARK(BM_BlurredPanelFrameAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same with the window beneath redrawn before every frame.
void BM_BlurredPanelOverARedrawingWindowAgainstPlain(benchmark::State& state) {
    blurredPanelFrameAgainstPlain(state, true);
}
BENCHMARK(BM_BlurredPanelOverARedrawingWindowAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(40);

// 200 items in a grid, each a 32-point icon and its name, drawn at 2× into a 1440 × 900 frame:
// with the theme's art from the cache, and with the squares of one colour per kind that stood in
// before.
void BM_TwoHundredThemeIconsAgainstSquares(benchmark::State& state) {
    sim::TemporaryHome home;
    sim::Scene scene;
    scene.addScreen(1440, 900, 2);
    const char* kinds[] = {"notes.txt", "report.pdf", "letter.docx", "sums.xlsx", "talk.pptx",
                           "photo.png", "page.html",  "data.json",   "Folder/",   "blob.bin"};
    struct Item {
        std::string name;
        bool folder;
        double x, y;
    };
    std::vector<Item> items;
    for (int i = 0; i < 200; ++i) {
        std::string name = kinds[i % 10];
        const bool folder = name.ends_with('/');
        if (folder)
            name.pop_back();
        items.push_back({std::to_string(i) + " " + name, folder, 20.0 + (i % 20) * 70, 40.0 + (i / 20) * 84});
    }
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2880, 1800);
    auto frame = [&](bool themed) {
        cairo_t* cr = cairo_create(canvas);
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Item& item : items) {
            if (themed) {
                sim::IconArt::paint(cr,
                                    sim::WorkspaceIcons::forItem("/Documents/" + item.name, item.folder,
                                                                 sim::IconArt::devicePixels(cr, 32)),
                                    item.x + 16, item.y, 32);
            } else {
                sim::AppPainting::setColour(
                    cr, item.folder
                            ? 0x5AA9F0
                            : sim::AppPainting::colourFor(item.name.substr(item.name.rfind('.') + 1)));
                sim::AppPainting::roundedRect(cr, item.x + 16, item.y, 32, 32, 3);
                cairo_fill(cr);
            }
            sim::AppPainting::text(cr, item.name, item.x, item.y + 44, 64, 11, 0x222222, true);
        }
        cairo_destroy(cr);
    };
    frame(true);  // the cache and the fonts fill on the first frame
    frame(false);
    double themed = 0, squares = 0;
    for (auto _ : state) {
        double start = looksThreadSeconds();
        frame(true);
        themed += looksThreadSeconds() - start;
        start = looksThreadSeconds();
        frame(false);
        squares += looksThreadSeconds() - start;
    }
    cairo_surface_destroy(canvas);
    const double runs = double(state.iterations());
    state.counters["themedMs"] = themed / runs * 1000;
    state.counters["squaresMs"] = squares / runs * 1000;
    state.counters["ratio"] = themed / squares;
    state.counters["cachedRenderings"] = double(scene.desktop().workspace().iconTheme().cachedCount());
}
BENCHMARK(BM_TwoHundredThemeIconsAgainstSquares)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
BENCHMARK_MAIN();
