// How cheap the gate is that the event tap asks for nearly every event: `isOn` for a fix, with a
// front application known and an exclusion list stored. Counts heap allocations and file opens.
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Pause.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimHome.h"

#include "bench/AllocationCounter.h"

using bench::allocations;

namespace {
std::atomic<long> opens{0};
}  // namespace

// Counts every file this process opens while the benchmark runs.
extern "C" int open(const char* path, int flags, ...) {
    ++opens;
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    using Open = int (*)(const char*, int, ...);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

static void BM_isOn(benchmark::State& state) {
    static mac::sim::TemporaryHome home;
    mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    mac::sim::setPreferencesFolder(home.home().preferences());
    auto fix = static_cast<cv::Fix::Value>(state.range(0));
    static cv::ExcludedApps excluded(mac::Preferences::standard());
    static cv::FixSwitches switches(mac::Preferences::standard(), excluded);
    excluded.setBundles({"com.example.a", "com.example.b", "com.example.game"});
    auto& editor = mac::sim::Desktop::shared().launch<mac::sim::GenericApp>("com.example.editor", "Editor");
    mac::sim::Desktop::shared().activate(editor.pid());
    mac::mainLoop().drain();
    mac::Preferences::standard().set("pausedUntil", mac::mainLoop().now() - 10);
    mac::Preferences::standard().set("homeEnd", true);
    switches.reload();
    benchmark::DoNotOptimize(switches.isOn(fix));  // the domains are loaded once, before measuring

    long allocationsBefore = allocations, opensBefore = opens;
    for (auto _ : state)
        benchmark::DoNotOptimize(switches.isOn(fix));
    state.counters["allocs/call"] =
        benchmark::Counter(double(allocations - allocationsBefore), benchmark::Counter::kAvgIterations);
    state.counters["fileOpens"] = double(opens - opensBefore);
}
BENCHMARK(BM_isOn)->Arg(cv::Fix::homeEnd)->Arg(cv::Fix::altTab)->Arg(cv::Fix::ctrlAsCommand);

BENCHMARK_MAIN();
