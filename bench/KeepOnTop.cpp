// Costs of keeping windows on top and of the Dock previews on a simulated Mac: one pass of the
// watch with three pins against its 0.12-second interval (the goal: under 1 % of a CPU), moving
// the panels along during a drag, and a mouse move far from the Dock.
#include <benchmark/benchmark.h>

#include <chrono>

#include "main/core/keys/InputEnvironment.h"
#include "main/placement/KeepOnTop.h"
#include "main/switcher/DockPreviews.h"
#include "main/windows/WindowPreviews.h"
#include "main/windows/WindowRaiser.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Dock.h"

namespace {

using namespace mac;
using Clock = std::chrono::steady_clock;

// Everything on; nothing counted.
class QuietEnvironment : public cv::InputEnvironment {
  public:
    QuietEnvironment() : InputEnvironment(selfTest, gate) {
        for (auto fix : cv::Fix::allCases)
            gate.setSwitchedOn(fix, true);
    }
    const std::optional<cv::KeyApp>& keyApplication() override { return app; }
    bool isEditingText(int32_t) override { return false; }
    void learnMenuBars() override { setMenuBars({}); }
    bool readNaturalScrolling() override { return true; }
    int64_t pasteboardChangeCount() override { return 0; }
    void queue(std::function<void()> work) override { RunLoop::main().performBlock(std::move(work)); }

    std::optional<cv::KeyApp> app;
    bool selfTest = false;
    cv::FixGate gate;
};

struct Setup {
    sim::TemporaryHome home;
    sim::Scene scene;
    cv::KeepOnTop keep{{.switchedOn = [] { return true; },
                        .paused = [] { return false; },
                        .countUse = [] {},
                        .selfTestRunning = [] { return true; }},
                       RunLoop::main()};

    // Three pinned windows under a few others, on a 2560 × 1440 screen.
    Setup() {
        sim::setPreferencesFolder(home.home().preferences(), false);
        scene.addScreen(2560, 1440);
        for (int i = 0; i < 3; ++i) {
            auto& app = scene.launch("com.example.pinned" + std::to_string(i), "Pinned " + std::to_string(i));
            scene.openWindow(app, "Pinned", {100.0 + 700 * i, 100, 600, 400});
            scene.desktop().activate(app.pid());
            scene.settle();
            keep.toggleFrontWindow();
        }
        auto& other = scene.launch("com.example.other", "Other");
        for (int i = 0; i < 6; ++i)
            scene.openWindow(other, "Other", {50.0 + 300 * i, 300, 500, 400});
        scene.settle();
        scene.wait(0.5);
    }
};

void BM_WatchPassThreePins(benchmark::State& state) {
    Setup s;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.keep.tick();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["pins"] = static_cast<double>(s.keep.pins().size());
    // The share of one CPU that a pass every 0.12 seconds takes.
    state.counters["cpuPercentAtInterval"] =
        100 * seconds / static_cast<double>(state.iterations()) / cv::KeepOnTop::watchInterval;
}
BENCHMARK(BM_WatchPassThreePins);

void BM_FollowDragThreePins(benchmark::State& state) {
    Setup s;
    for (auto _ : state)
        s.keep.followDrag();
}
BENCHMARK(BM_FollowDragThreePins);

void BM_DockMoveAwayFromTheDock(benchmark::State& state) {
    sim::TemporaryHome home;
    sim::setPreferencesFolder(home.home().preferences(), false);
    sim::Scene scene;
    scene.addScreen(1440, 900);
    sim::Dock::start(scene.desktop());
    scene.settle();
    QuietEnvironment env;
    cv::WindowPreviews previews(RunLoop::main(), [] { return true; });
    cv::WindowRaiser raiser(RunLoop::main());
    cv::DockPreviews dock(env, previews, raiser, RunLoop::main());
    dock.findDock();
    const Point away{700, 300};
    for (auto _ : state)
        dock.mouseMoved(away);
    state.counters["panelShowing"] = dock.isShowing() ? 1 : 0;
}
BENCHMARK(BM_DockMoveAwayFromTheDock);

}  // namespace

BENCHMARK_MAIN();
