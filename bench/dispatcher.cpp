// What the active tap's callback costs per event in the running application with every fix
// switched on, beside an empty callback that only hands the event back: a typed letter, a key-up,
// Control+C turned into Command+C, a mouse move and a drag on the listen-only tap, and a
// mouse-wheel scroll. Each case prints the empty callback's processor time and the median ratio
// to it, and counts heap allocations per event.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "main/app/AppDelegate.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Dock.h"

#include "bench/AllocationCounter.h"

using bench::allocations;
using T = mac::EventType;

namespace {

// The application launched on a simulated Mac with Accessibility and the Dock, every fix on and
// an editor in front: its dispatcher is the one the taps call, with every feature plugged in (the
// self-test's input lock, panels, pointer watchers, the address bar).
cv::EventDispatcher& prepared() {
    static mac::sim::TemporaryHome home;
    static cv::AppDelegate* app = [] {
        static mac::sim::Scene scene;
        scene.addScreen(1440, 900);
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::setMainBundlePath(home.home().appBundle());
        mac::sim::setLaunchArguments({"Corvalen"});
        auto prefs = mac::Preferences::standard();
        prefs.set("welcomeFinished", true);
        for (auto fix : cv::Fix::allCases)
            prefs.set(cv::Fix(fix).rawValue(), true);
        prefs.set(cv::ExcludedApps::key, mac::PrefValue::List{"com.example.a", "com.example.game"});
        mac::sim::Dock::start(scene.desktop());
        auto& editor = scene.launch("com.example.editor", "Editor");
        scene.openWindow(editor, "Untitled", {200, 200, 600, 400});
        scene.desktop().activate(editor.pid());
        auto* made = new cv::AppDelegate();
        made->applicationDidFinishLaunching();
        scene.settle();
        mac::mainLoop().runFor(1);
        return made;
    }();
    return app->core.dispatcher;
}

// The callbacks as the taps call them.
using Callback = std::function<std::optional<mac::Event>(T, const mac::Event&)>;

Callback empty() {
    return [](T, const mac::Event& event) { return std::optional<mac::Event>(event); };
}

Callback active(cv::EventDispatcher& d) {
    return [&d](T type, const mac::Event& event) -> std::optional<mac::Event> {
        std::optional<mac::Event> answer(event);
        if (!d.handle(type, *answer, answer->timestamp()))
            answer.reset();
        return answer;
    };
}

Callback listening(cv::EventDispatcher& d) {
    return [&d](T type, const mac::Event& event) {
        d.mouseWatched(type, event);
        return std::optional<mac::Event>(event);
    };
}

// Nanoseconds of this thread's processor time per call of `callback` with these events in turn.
double nanosecondsPerCall(const Callback& callback, const std::vector<std::pair<T, mac::Event>>& events) {
    constexpr int rounds = 40000;
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    };
    const double start = cpu();
    for (int i = 0; i < rounds; ++i)
        for (const auto& [type, event] : events)
            benchmark::DoNotOptimize(callback(type, event));
    return (cpu() - start) / (rounds * double(events.size()));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps the thread on the processor it runs on while alive, so that the two sides of a ratio are
// measured on the same one; the thread may go anywhere again afterwards.
class StayOnThisProcessor {
  public:
    StayOnThisProcessor() {
        kept_ = sched_getaffinity(0, sizeof(before_), &before_) == 0;
        const int cpu = sched_getcpu();
        if (!kept_ || cpu < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        kept_ = sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~StayOnThisProcessor() {
        if (kept_)
            sched_setaffinity(0, sizeof(before_), &before_);
    }
    StayOnThisProcessor(const StayOnThisProcessor&) = delete;
    StayOnThisProcessor& operator=(const StayOnThisProcessor&) = delete;

  private:
    cpu_set_t before_{};
    bool kept_ = false;
};

// Runs the case: the callback's own time is the benchmark's; the empty callback's and the ratio
// are counters beside it.
void measure(benchmark::State& state, const Callback& callback,
             const std::vector<std::pair<T, mac::Event>>& events) {
    const StayOnThisProcessor pinned;
    for (const auto& [type, event] : events)
        callback(type, event);
    // Turn about, in processor time, so a busy machine slows both alike; each turn's ratio is of
    // two neighbouring runs, and the median of the turns is printed.
    std::vector<double> baselines, ratios;
    for (int turn = 0; turn < 25; ++turn) {
        const double baseline = nanosecondsPerCall(empty(), events);
        baselines.push_back(baseline);
        ratios.push_back(nanosecondsPerCall(callback, events) / baseline);
    }
    long before = allocations;
    for (auto _ : state)
        for (const auto& [type, event] : events)
            benchmark::DoNotOptimize(callback(type, event));
    state.counters["allocs/event"] = benchmark::Counter(double(allocations - before) / double(events.size()),
                                                        benchmark::Counter::kAvgIterations);
    state.counters["empty ns"] = median(baselines);
    state.counters["x empty"] = median(ratios);
}

mac::Event key(uint16_t code, bool down, uint64_t flags = 0) {
    auto e = mac::Event::keyboard(nullptr, code, down);
    e.setFlags(flags);
    return e;
}

void BM_keyDownTyped(benchmark::State& state) {
    auto& dispatcher = prepared();
    measure(state, active(dispatcher), {{T::keyDown, key(mac::KeyCode::a, true)}});
}
BENCHMARK(BM_keyDownTyped);

void BM_keyUpUntouched(benchmark::State& state) {
    auto& dispatcher = prepared();
    measure(state, active(dispatcher), {{T::keyUp, key(mac::KeyCode::a, false)}});
}
BENCHMARK(BM_keyUpUntouched);

void BM_controlCAsCommand(benchmark::State& state) {
    auto& dispatcher = prepared();
    measure(state, active(dispatcher),
            {{T::keyDown, key(mac::KeyCode::c, true, cv::Flag::control)},
             {T::keyUp, key(mac::KeyCode::c, false, cv::Flag::control)}});
}
BENCHMARK(BM_controlCAsCommand);

void BM_mouseMoved(benchmark::State& state) {
    auto& dispatcher = prepared();
    auto move = mac::Event::mouse(nullptr, T::mouseMoved, {700, 400}, mac::MouseButton::left);
    measure(state, listening(dispatcher), {{T::mouseMoved, move}});
}
BENCHMARK(BM_mouseMoved);

void BM_leftDrag(benchmark::State& state) {
    auto& dispatcher = prepared();
    auto drag = mac::Event::mouse(nullptr, T::leftMouseDragged, {700, 400}, mac::MouseButton::left);
    measure(state, active(dispatcher), {{T::leftMouseDragged, drag}});
}
BENCHMARK(BM_leftDrag);

void BM_wheelScroll(benchmark::State& state) {
    auto& dispatcher = prepared();
    auto wheel = mac::Event::scrollWheel(nullptr, mac::ScrollUnit::line, 3);
    wheel.setLocation({700, 400});
    measure(state, active(dispatcher), {{T::scrollWheel, wheel}});
}
BENCHMARK(BM_wheelScroll);

}  // namespace

BENCHMARK_MAIN();
