#pragma once

// The screen a person watches, as the benchmarks draw it: a simulated desktop of many windows of
// several kinds (documents with text, Finder folders, plain windows) on a 2560 × 1440 screen,
// redrawn by the viewer's canvas at 2 pixels per point, only where the window server reports a
// change. Each timed redraw is followed by the Cairo floor (a plain fill and copy of the same
// pixels) in the same program, so that the two alternate and share the machine's load; the
// medians, ranges and their ratio are printed with the machine's load.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/DrawFloor.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/sim/viewer/ScreenCanvas.h"

namespace bench {

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg tells them.
inline std::string machineLoad() {
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    file >> one >> five >> fifteen;
    char line[64];
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f", one, five, fifteen);
    return line;
}

// A desk of `windows` windows spread over a 2560 × 1440 screen at 2×: a third TextEdit
// documents full of text, a third Finder windows of a folder of files, the rest plain windows of
// `plainApps` other applications, overlapping as a busy person's do.
struct LiveDesk {
    mac::sim::TemporaryHome home;
    mac::sim::Scene scene;
    std::vector<uint32_t> numbers;

    explicit LiveDesk(int windows, int plainApps = 20) {
        mac::sim::setPreferencesFolder(home.home().preferences(), false);
        scene.addScreen(2560, 1440, 2);
        auto& textEdit = scene.launch<mac::sim::TextEdit>();
        auto& finder = scene.launch<mac::sim::Finder>();
        finder.start();
        std::vector<mac::sim::SimApp*> plain;
        for (int a = 0; a < plainApps; ++a)
            plain.push_back(&scene.launch("com.example.app" + std::to_string(a), "App " + std::to_string(a)));
        const std::filesystem::path documents = home.root() / "Documents";
        std::string text;
        for (int line = 0; line < 60; ++line)
            text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog.\n";
        for (int w = 0; w < windows; ++w) {
            const mac::Rect frame{40.0 + (w * 367) % 1760, 60.0 + (w * 211) % 820, 600.0 + (w * 53) % 200,
                                  420.0 + (w * 37) % 160};
            uint32_t number = 0;
            if (w % 3 == 0) {
                const std::filesystem::path file = documents / ("Note " + std::to_string(w) + ".txt");
                std::ofstream(file) << text;
                textEdit.openDocument(file.string());
                scene.settle();
                number = scene.windows().windowsOf(textEdit.pid()).front();
            } else if (w % 3 == 1) {
                const std::filesystem::path folder = documents / ("Folder " + std::to_string(w));
                std::filesystem::create_directories(folder);
                for (int f = 0; f < 24; ++f)
                    std::ofstream(folder / ("File " + std::to_string(f) + ".txt")) << f;
                number = finder.openFolder(folder);
                scene.settle();
            } else {
                number = scene.openWindow(*plain[size_t(w) % plain.size()], "Document " + std::to_string(w),
                                          frame);
            }
            scene.windows().setFrame(number, frame);
            numbers.push_back(number);
        }
        scene.desktop().activate(plain.front()->pid());
        scene.settle();
    }
};

// Per-run figures of one measure and its floor, in this thread's processor seconds and wall
// seconds.
struct RunFigures {
    std::vector<double> cpu, wall, floorCpu, floorWall;
    std::vector<double> pixels;
};

inline double medianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Fills and copies exactly `areas` of two kept surfaces the size of the canvas: the least a
// redraw of those areas can cost. Answers processor and wall seconds.
class FloorOfAreas {
  public:
    FloorOfAreas(int width, int height)
        : target_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          copy_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
    ~FloorOfAreas() {
        cairo_surface_destroy(target_);
        cairo_surface_destroy(copy_);
    }
    FloorOfAreas(const FloorOfAreas&) = delete;
    FloorOfAreas& operator=(const FloorOfAreas&) = delete;

    std::pair<double, double> time(const std::vector<cairo_rectangle_int_t>& areas) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        cairo_t* fill = cairo_create(target_);
        cairo_t* blit = cairo_create(copy_);
        for (const cairo_rectangle_int_t& r : areas) {
            cairo_rectangle(fill, r.x, r.y, r.width, r.height);
            cairo_set_source_rgba(fill, 0.2, 0.3, 0.4, 0.9);
            cairo_fill(fill);
            cairo_surface_flush(target_);
            cairo_rectangle(blit, r.x, r.y, r.width, r.height);
            cairo_set_source_surface(blit, target_, 0, 0);
            cairo_fill(blit);
        }
        cairo_destroy(fill);
        cairo_destroy(blit);
        cairo_surface_flush(copy_);
        return {threadSeconds() - cpuStart,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    }

  private:
    cairo_surface_t* target_;
    cairo_surface_t* copy_;
};

// The viewer's canvas over a desk at 2 pixels per point, drawn whole once.
class LiveScreen {
  public:
    explicit LiveScreen(mac::sim::Desktop& desktop, double scale = 2) : canvas_(desktop, nullptr) {
        const mac::Rect box = mac::sim::DesktopRenderer::desktopBounds(desktop);
        canvas_.layOut(int(box.width() * scale), int(box.height() * scale));
        canvas_.redraw();
        floor_ = std::make_unique<FloorOfAreas>(canvas_.pixelWidth(), canvas_.pixelHeight());
    }
    mac::sim::ScreenCanvas& canvas() { return canvas_; }

    // Brings the screen up to date untimed.
    void catchUp() { canvas_.redraw(); }

    // One run: `change` and the redraw it causes, timed, then the floor of the same areas.
    void run(RunFigures& figures, const std::function<void()>& change) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        change();
        const std::vector<cairo_rectangle_int_t> areas = canvas_.redraw();
        figures.cpu.push_back(threadSeconds() - cpuStart);
        figures.wall.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        double pixels = 0;
        for (const cairo_rectangle_int_t& r : areas)
            pixels += double(r.width) * r.height;
        figures.pixels.push_back(pixels);
        const auto [floorCpu, floorWall] = floor_->time(areas);
        figures.floorCpu.push_back(floorCpu);
        figures.floorWall.push_back(floorWall);
    }

  private:
    mac::sim::ScreenCanvas canvas_;
    std::unique_ptr<FloorOfAreas> floor_;
};

// The counters of a measure and its printed line: medians and ranges of the run and its floor,
// their ratio, and the share of one frame at 60 Hz.
inline void reportLive(benchmark::State& state, const std::string& what, const RunFigures& f) {
    auto ms = [](double s) { return s * 1000; };
    const auto [cpuLow, cpuHigh] = std::minmax_element(f.cpu.begin(), f.cpu.end());
    const auto [floorLow, floorHigh] = std::minmax_element(f.floorCpu.begin(), f.floorCpu.end());
    if (f.cpu.empty())
        return;
    const double cpu = medianOf(f.cpu), wall = medianOf(f.wall), floorCpu = medianOf(f.floorCpu);
    const double frame = 1.0 / 60;
    state.counters["cpuMs"] = ms(cpu);
    state.counters["cpuMsLow"] = ms(*cpuLow);
    state.counters["cpuMsHigh"] = ms(*cpuHigh);
    state.counters["wallMs"] = ms(wall);
    state.counters["floorCpuMs"] = ms(floorCpu);
    state.counters["cpuOfFloor"] = floorCpu > 0 ? cpu / floorCpu : 0;
    state.counters["cpuOfOneFrame"] = cpu / frame;
    state.counters["pixels"] = medianOf(f.pixels);
    std::printf(
        "%s: %.2f ms CPU (median of %zu; %.2f to %.2f), %.2f ms wall, %.2f of a 60 Hz frame; floor %.3f ms "
        "(%.3f to %.3f), %.1f× the floor; %.2f Mpixel; load %s\n",
        what.c_str(), ms(cpu), f.cpu.size(), ms(*cpuLow), ms(*cpuHigh), ms(wall), cpu / frame, ms(floorCpu),
        ms(*floorLow), ms(*floorHigh), floorCpu > 0 ? cpu / floorCpu : 0, medianOf(f.pixels) / 1e6,
        machineLoad().c_str());
    std::fflush(stdout);
}

}  // namespace bench
