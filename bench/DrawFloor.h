#pragma once

// The floor of this machine's drawing, and a draw's figures against it and against one frame
// at 60 Hz: what the drawing benchmarks of windows print.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <utility>

#include "platform/ui/Rendering.h"
#include "platform/ui/Window.h"

namespace bench {

// This thread's processor time, which a busy machine does not inflate as it does the wall clock.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The floor of this machine's drawing for `width` × `height` pixels: Cairo filling the area and
// copying it once more, into surfaces kept between runs, in wall and processor seconds per run.
inline std::pair<double, double> cairoFloorSeconds(int width, int height) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* fill = cairo_create(target);
    cairo_t* blit = cairo_create(copy);
    auto once = [&] {
        cairo_set_source_rgba(fill, 0.2, 0.3, 0.4, 0.9);
        cairo_paint(fill);
        cairo_surface_flush(target);
        cairo_set_source_surface(blit, target, 0, 0);
        cairo_paint(blit);
        cairo_surface_flush(copy);
    };
    once();
    constexpr int runs = 20;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadSeconds();
    for (int i = 0; i < runs; ++i)
        once();
    const std::pair<double, double> seconds{
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs,
        (threadSeconds() - cpuStart) / runs};
    cairo_destroy(fill);
    cairo_destroy(blit);
    cairo_surface_destroy(target);
    cairo_surface_destroy(copy);
    return seconds;
}

// Wall and processor time per draw against one frame, and processor time against the floor's.
inline void reportAgainstFrameAndFloor(benchmark::State& state, double seconds, double cpuSeconds, int width,
                                       int height) {
    const auto [floor, floorCpu] = cairoFloorSeconds(width, height);
    state.counters["ms"] = seconds * 1000;
    state.counters["cpuMs"] = cpuSeconds * 1000;
    state.counters["ofOneFrame"] = seconds / (1.0 / 60);
    state.counters["cpuOfOneFrame"] = cpuSeconds / (1.0 / 60);
    state.counters["floorMs"] = floor * 1000;
    state.counters["floorCpuMs"] = floorCpu * 1000;
    state.counters["cpuOfFloor"] = cpuSeconds / floorCpu;
    state.counters["pixels"] = double(width) * height;
}

// A window drawn at 2× after `change(i)` in each run i, once drawn before the runs: its time per
// change and drawing against one frame and against the floor.
inline void redrawAgainstFrameAndFloor(benchmark::State& state, mac::Window& window,
                                       const std::function<void(int)>& change) {
    const mac::Bitmap first = mac::renderWindow(window, 2);
    const int width = first.width(), height = first.height();
    double seconds = 0, cpu = 0;
    int run = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        change(run++);
        mac::Bitmap drawn = mac::renderWindow(window, 2);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadSeconds() - cpuStart;
        benchmark::DoNotOptimize(drawn);
    }
    const double runs = double(state.iterations());
    reportAgainstFrameAndFloor(state, seconds / runs, cpu / runs, width, height);
}

}  // namespace bench
