// The window viewer: its CPU use over 10 s of an idle simulated Mac (the goal: no redraws, about
// 0 % CPU), and how long a host key press takes to reach a tap at the head of the event stream,
// against one frame at 60 Hz. The idle measure needs a display: it starts Xvfb itself when no
// display is named and Xvfb is installed.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventTap.h"
#include "platform/RunLoop.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/Scene.h"
#include "platform/sim/viewer/HostInput.h"
#include "platform/sim/viewer/Viewer.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A virtual X server for the run, when no display is named.
struct OwnDisplay {
    OwnDisplay() {
        if (mac::sim::Viewer::displayNamed() || std::system("command -v Xvfb >/dev/null 2>&1") != 0)
            return;
        const std::string name = ":" + std::to_string(300 + ::getpid() % 300);
        pid = ::fork();
        if (pid == 0) {
            ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setenv("DISPLAY", name.c_str(), 1);
        const std::string socket = "/tmp/.X11-unix/X" + name.substr(1);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~OwnDisplay() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

void sceneWithWindows(mac::sim::Scene& scene) {
    scene.addScreen(1440, 900);
    auto& app = scene.launch("com.example.app", "App");
    for (int i = 0; i < 4; ++i)
        scene.openWindow(app, "Window " + std::to_string(i), {100.0 + 80 * i, 80.0 + 50 * i, 560, 380});
}

void BM_ViewerIdle(benchmark::State& state) {
    OwnDisplay display;
    mac::sim::Scene scene;
    sceneWithWindows(scene);
    // A person's run goes by the wall clock.
    mac::RunLoop::resetMain(std::make_unique<mac::RealClock>());
    std::string why;
    auto viewer = mac::sim::Viewer::open(scene.desktop(), {}, why);
    if (!viewer) {
        state.SkipWithError(("no window: " + why).c_str());
        return;
    }
    // Let the first picture and the window's own events settle.
    mac::RunLoop::main().runFor(1.0);
    for (auto _ : state) {
        const uint64_t redraws = viewer->redrawCount();
        const double cpu = cpuSeconds();
        const auto wall = std::chrono::steady_clock::now();
        mac::RunLoop::main().runFor(10.0);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        state.counters["cpu_percent"] = 100 * (cpuSeconds() - cpu) / elapsed;
        state.counters["redraws"] = static_cast<double>(viewer->redrawCount() - redraws);
        state.counters["seconds"] = elapsed;
    }
}
BENCHMARK(BM_ViewerIdle)->Iterations(1)->Unit(benchmark::kSecond);

void BM_HostKeyToTap(benchmark::State& state) {
    mac::sim::Scene scene({.accessibilityTrusted = true});
    sceneWithWindows(scene);
    mac::sim::HostInput input(scene.hid(), false);
    std::chrono::steady_clock::time_point seen;
    auto tap = mac::EventTap::create(mac::TapPlacement::headInsert, mac::TapKind::listenOnly,
                                     mac::eventMaskBit(mac::EventType::keyDown),
                                     [&](mac::EventType, const mac::Event& e) -> std::optional<mac::Event> {
                                         seen = std::chrono::steady_clock::now();
                                         return e;
                                     });
    double total = 0, worst = 0;
    int64_t presses = 0;
    for (auto _ : state) {
        const auto pressed = std::chrono::steady_clock::now();
        input.key(SDL_SCANCODE_A, true, false);
        scene.settle();
        const double took = std::chrono::duration<double>(seen - pressed).count();
        total += took;
        worst = std::max(worst, took);
        ++presses;
        input.key(SDL_SCANCODE_A, false, false);
        scene.settle();
    }
    constexpr double frame = 1.0 / 60;
    state.counters["mean_us"] = 1e6 * total / std::max<int64_t>(presses, 1);
    state.counters["worst_us"] = 1e6 * worst;
    state.counters["worst_of_a_frame"] = worst / frame;
}
BENCHMARK(BM_HostKeyToTap);

// The copy of a frame's redrawn area (the switcher's panel at 2x, 2300 by 1200 pixels) from the
// canvas to a window of a 24-bit display, the canvas's pixels declared as they are (alpha in the
// top byte) against declared in the window's format; the ratio is printed.
void BM_CanvasToWindowCopy(benchmark::State& state) {
    constexpr int width = 5120, height = 2880;
    const SDL_Rect area{1400, 800, 2300, 1200};
    std::vector<uint32_t> pixels(size_t(width) * height, 0xff336699u);
    SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    auto timeCopies = [&](Uint32 format) {
        SDL_Surface* canvas =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4, format);
        SDL_SetSurfaceBlendMode(canvas, SDL_BLENDMODE_NONE);
        std::vector<double> runs;
        for (int i = 0; i < 15; ++i) {
            SDL_Rect from = area, to = area;
            const auto start = std::chrono::steady_clock::now();
            SDL_BlitSurface(canvas, &from, window, &to);
            runs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        SDL_FreeSurface(canvas);
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    };
    double converted = 0, copied = 0;
    for (auto _ : state) {
        converted = timeCopies(SDL_PIXELFORMAT_ARGB8888);
        copied = timeCopies(SDL_PIXELFORMAT_RGB888);
    }
    SDL_FreeSurface(window);
    state.counters["convertedMs"] = converted;
    state.counters["copiedMs"] = copied;
    std::printf(
        "canvas to window, 2.76 Mpixel: %.2f ms converted pixel by pixel, %.2f ms copied in the "
        "window's format (%.2f× faster; medians of 15)\n",
        converted, copied, converted / std::max(copied, 1e-9));
}
BENCHMARK(BM_CanvasToWindowCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
