// The cost of reading a preference from a cached domain (the event tap asks for fix switches on
// every key press) and of writing one: what the caller pays, and the whole file work (temporary
// file, sync, rename) that the writer thread does for it. Allocations made inside the timed loop are counted
// by replacing the global operator new and reported per iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "platform/Preferences.h"
#include "platform/sim/PreferenceStore.h"

#include "bench/AllocationCounter.h"

using bench::allocations;

using namespace mac;

namespace {

// A preferences folder of its own, with the application's domain holding as many keys as the
// fixes and options give it.
struct BenchHome {
    std::filesystem::path home;
    BenchHome() {
        char pattern[] = "/tmp/corvalen-bench-prefs-XXXXXX";
        home = ::mkdtemp(pattern);
        sim::setPreferencesFolder(home / "Library" / "Preferences", false);
        PrefValue::Dictionary values;
        for (int i = 0; i < 60; ++i)
            values.emplace("option" + std::to_string(i), PrefValue(i));
        for (const char* fix :
             {"altTab", "homeEnd", "ctrlAsCommand", "windowsShortcuts", "startKey", "snapping", "dragSnap",
              "keepOnTop", "clipboardHistory", "plainPaste", "mouseScroll"})
            values.emplace(fix, PrefValue(true));
        Preferences::setPersistentDomain(Preferences::appDomain, values);
    }
    ~BenchHome() {
        Preferences::flush();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
};

void reportAllocations(benchmark::State& state, int64_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations.load() - before) /
                                                       static_cast<double>(state.iterations()));
}

}  // namespace

static void BM_ReadCachedBoolean(benchmark::State& state) {
    BenchHome bench;
    Preferences prefs = Preferences::standard();
    benchmark::DoNotOptimize(prefs.boolean("altTab"));  // loads the domain
    int64_t before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.boolean("keepOnTop"));
    reportAllocations(state, before);
}
BENCHMARK(BM_ReadCachedBoolean);

static void BM_ReadCachedBooleanThroughStandard(benchmark::State& state) {
    BenchHome bench;
    benchmark::DoNotOptimize(Preferences::standard().boolean("altTab"));
    int64_t before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Preferences::standard().boolean("clipboardHistory"));
    reportAllocations(state, before);
}
BENCHMARK(BM_ReadCachedBooleanThroughStandard);

static void BM_ReadMissingBoolean(benchmark::State& state) {
    BenchHome bench;
    Preferences prefs = Preferences::standard();
    benchmark::DoNotOptimize(prefs.boolean("altTab"));
    int64_t before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.boolean("sectionDelete"));
    reportAllocations(state, before);
}
BENCHMARK(BM_ReadMissingBoolean);

// What the thread that writes pays. The queue is emptied outside the timed part now and then, so
// the caller never waits for room, as a thread that writes now and then never does.
static void BM_WriteBoolean(benchmark::State& state) {
    BenchHome bench;
    Preferences prefs = Preferences::standard();
    bool on = false;
    int64_t written = 0;
    for (auto _ : state) {
        on = !on;
        benchmark::DoNotOptimize(prefs.set("altTab", PrefValue(on)));
        if (++written % 128 == 0) {
            state.PauseTiming();
            Preferences::flush();
            state.ResumeTiming();
        }
    }
    Preferences::flush();
}
BENCHMARK(BM_WriteBoolean)->Unit(benchmark::kMicrosecond);

// A write and the wait until it is on disk: the whole file work, which the caller used to pay.
static void BM_WriteBooleanAndFlush(benchmark::State& state) {
    BenchHome bench;
    Preferences prefs = Preferences::standard();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        benchmark::DoNotOptimize(prefs.set("altTab", PrefValue(on)));
        Preferences::flush();
    }
}
BENCHMARK(BM_WriteBooleanAndFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
