// What drag snap adds to the listen-only tap for each left-button drag event, armed before the
// window moved, moving inside one zone and moving outside the zones, and what a modifier-drag
// event costs the active tap while a grab runs. Each case counts heap allocations per event.
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "main/core/app/Core.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/WindowPlacement.h"
#include "main/windows/WindowPreviews.h"
#include "main/windows/WindowRaiser.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"

#include "bench/AllocationCounter.h"

using bench::allocations;

namespace {

// Builds one simulated desktop with a single 600 by 400 window and feeds pointer events straight
// to the placement code, with no event tap between. The first benchmark to run creates this world
// and the later ones reuse it, so window position and other state carry over. Each benchmark
// brings its gesture to a steady state before it reads the allocation counter, repeats one kind of
// event in the timed loop, then ends the gesture so the next run can begin its own.
struct World {
    mac::sim::TemporaryHome home;
    std::optional<mac::sim::Scene> scene;
    std::unique_ptr<cv::Core> core;
    std::unique_ptr<cv::WindowRaiser> raiser;
    std::unique_ptr<cv::WindowPreviews> previews;
    std::unique_ptr<cv::KeepOnTop> keepOnTop;
    std::unique_ptr<cv::WindowPlacement> placement;
    uint32_t window = 0;

    World() {
        scene.emplace();
        scene->addScreen(1440, 900);
        // Must come before the preference write below, so that the write lands in the temporary
        // home.
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::Preferences::domain(mac::Preferences::windowManagerDomain).set("EnableTilingByEdgeDrag", false);
        auto& app = scene->launch("com.example.editor", "Editor");
        window = scene->openWindow(app, "Document", {200, 150, 600, 400});
        scene->desktop().activate(app.pid());
        core = std::make_unique<cv::Core>();
        keepOnTop =
            std::make_unique<cv::KeepOnTop>(core->switches, core->usage, core->selfTest, mac::mainLoop());
        raiser = std::make_unique<cv::WindowRaiser>(mac::mainLoop());
        previews = std::make_unique<cv::WindowPreviews>(mac::mainLoop(), [] { return false; });
        // Built last because it dereferences the four objects made above.
        placement =
            std::make_unique<cv::WindowPlacement>(mac::mainLoop(), *core, *raiser, *previews, *keepOnTop);
        scene->settle();
    }

    // Arms drag snap with a press in the title bar; `moved` lets the window move first.
    void arm(bool moved) {
        // The window opens at y 150, so this press is 10 points below its top edge.
        placement->dragSnap.mouseDown({400, 160});
        if (moved) {
            mac::Rect f = scene->windows().window(window)->frame;
            f.origin.x += 10;
            scene->windows().setFrame(window, f);
            placement->dragSnap.dragged(mac::Point{600, 500});
        }
    }
};

World& world() {
    // Allocated once and never deleted, so no teardown runs between benchmarks or at exit.
    static World* w = new World();
    return *w;
}

void runDrags(benchmark::State& state, bool moved, mac::Point a, mac::Point b) {
    World& w = world();
    w.arm(moved);
    // Takes the first drag at `a` outside the count, so one-time work on entering the state is
    // left out.
    w.placement->dragSnap.dragged(a);
    cv::InputEnvironment& env = w.core->environment;
    const long before = allocations;
    int64_t events = 0;
    for (auto _ : state) {
        // Event 0 goes to `b`, event 1 to `a` and so on, so each event differs in position from
        // the one before it.
        w.placement->dragSnap.dragged((events & 1) ? a : b, env);
        ++events;
    }
    state.counters["allocs/event"] = benchmark::Counter(double(allocations - before) / double(events));
    w.placement->dragSnap.mouseUp({600, 500});
}

void BM_dragSnapArmed(benchmark::State& state) {
    runDrags(state, false, {400, 170}, {401, 170});
}
BENCHMARK(BM_dragSnapArmed);

void BM_dragSnapInsideOneZone(benchmark::State& state) {
    // Both points lie within 2 points of the left edge of the 1440 by 900 screen.
    runDrags(state, true, {1, 400}, {2, 420});
}
BENCHMARK(BM_dragSnapInsideOneZone);

void BM_dragSnapOutsideZones(benchmark::State& state) {
    runDrags(state, true, {600, 500}, {610, 520});
}
BENCHMARK(BM_dragSnapOutsideZones);

void BM_grabMoveDrag(benchmark::State& state) {
    World& w = world();
    cv::GrabMove& grab = w.placement->grabMove;
    grab.begin({500, 350}, cv::GrabMove::Mode::move);
    grab.drag({501, 351});  // queues the one write of this turn
    const long before = allocations;
    int64_t events = 0;
    for (auto _ : state) {
        // x cycles from 502 to 509, so the pointer keeps moving but stays near the grab however
        // many iterations run.
        grab.heldDrag({502.0 + double(events & 7), 352});
        ++events;
    }
    state.counters["allocs/event"] = benchmark::Counter(double(allocations - before) / double(events));
    grab.end({510, 352});
}
BENCHMARK(BM_grabMoveDrag);

}  // namespace

BENCHMARK_MAIN();
