// A window dragged over a desk of 30 windows, as the screen shows it at 2x: each step moves a
// Finder window 12 points right and 4 down, and the viewer's canvas redraws what changed. One
// step is one frame of a drag; printed against one 60 Hz frame and the floor of filling and
// copying the same pixels.
#include <benchmark/benchmark.h>

#include "bench/LiveScreen.h"

namespace {

void BM_LiveDragStep(benchmark::State& state) {
    bench::LiveDesk desk(30);
    bench::LiveScreen screen(desk.scene.desktop());
    auto& ws = desk.scene.windows();
    // The frontmost Finder window, raised, is the one dragged.
    uint32_t dragged = desk.numbers.front();
    for (uint32_t n : desk.numbers)
        if (ws.window(n)->ownerName == "Finder")
            dragged = n;
    ws.raise(dragged);
    desk.scene.settle();
    screen.catchUp();
    const mac::Rect start = ws.window(dragged)->frame;
    bench::RunFigures figures;
    int step = 0;
    for (auto _ : state) {
        const int k = step++ % 40;
        screen.run(figures, [&] {
            ws.setFrame(dragged,
                        {start.minX() + 12 * k, start.minY() + 4 * k, start.width(), start.height()});
            desk.scene.settle();
        });
    }
    bench::reportLive(state, "live drag, one step of a Finder window over 30 windows", figures);
}
BENCHMARK(BM_LiveDragStep)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
