// What the active tap's dispatcher costs per event with every fix switched on: a typed letter, a
// key rewritten by Home and End, a mouse move on the listen-only tap and a mouse-wheel scroll.
// Counts heap allocations per event.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "main/core/keys/EventDispatcher.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"

#include "bench/AllocationCounter.h"

using bench::allocations;

namespace {

cv::EventDispatcher& prepared() {
    static mac::sim::TemporaryHome home;
    static cv::EventDispatcher* dispatcher = [] {
        mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::Desktop::shared();
        auto prefs = mac::Preferences::standard();
        for (auto fix : cv::Fix::allCases)
            prefs.set(cv::Fix(fix).rawValue(), true);
        return new cv::EventDispatcher(cv::liveInputEnvironment());
    }();
    return *dispatcher;
}

void report(benchmark::State& state, long before) {
    state.counters["allocs/event"] =
        benchmark::Counter(double(allocations - before), benchmark::Counter::kAvgIterations);
}

void BM_keyDownTyped(benchmark::State& state) {
    auto& d = prepared();
    const auto now = mac::mainLoop().now();
    auto typed = mac::Event::keyboard(nullptr, mac::KeyCode::a, true);
    mac::Event e = typed;
    d.handle(mac::EventType::keyDown, e, now);
    long before = allocations;
    for (auto _ : state) {
        e = typed;
        benchmark::DoNotOptimize(d.handle(mac::EventType::keyDown, e, now));
    }
    report(state, before);
}
BENCHMARK(BM_keyDownTyped);

void BM_keyUpUntouched(benchmark::State& state) {
    auto& d = prepared();
    const auto now = mac::mainLoop().now();
    auto up = mac::Event::keyboard(nullptr, mac::KeyCode::x, false);
    up.setFlags(cv::Flag::control);
    mac::Event e = up;
    long before = allocations;
    for (auto _ : state) {
        e = up;
        benchmark::DoNotOptimize(d.handle(mac::EventType::keyUp, e, now));
    }
    report(state, before);
}
BENCHMARK(BM_keyUpUntouched);

void BM_mouseMoved(benchmark::State& state) {
    auto& d = prepared();
    auto move = mac::Event::mouse(nullptr, mac::EventType::mouseMoved, {700, 400}, mac::MouseButton::left);
    d.mouseWatched(mac::EventType::mouseMoved, move);
    long before = allocations;
    for (auto _ : state)
        d.mouseWatched(mac::EventType::mouseMoved, move);
    report(state, before);
}
BENCHMARK(BM_mouseMoved);

void BM_wheelScroll(benchmark::State& state) {
    auto& d = prepared();
    const auto now = mac::mainLoop().now();
    auto wheel = mac::Event::scrollWheel(nullptr, mac::ScrollUnit::line, 3);
    wheel.setLocation({700, 400});
    mac::Event e = wheel;
    d.handle(mac::EventType::scrollWheel, e, now);
    long before = allocations;
    for (auto _ : state) {
        e = wheel;
        benchmark::DoNotOptimize(d.handle(mac::EventType::scrollWheel, e, now));
    }
    report(state, before);
}
BENCHMARK(BM_wheelScroll);

}  // namespace

BENCHMARK_MAIN();
