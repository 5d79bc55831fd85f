// The cost of reading a preference from a cached domain (the event tap asks for fix switches on
// every key press) and of writing one: what the caller pays, and the whole file work (temporary
// file, sync, rename) that the writer thread does for it. Allocations made inside the timed loop are counted
// by replacing the global operator new and reported per iteration.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <vector>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "platform/Preferences.h"
#include "platform/sim/PlistCodec.h"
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

// How far the disk lags behind what was reported written when a writer is killed: a child sets
// two domains in a loop and notes, in memory shared with this process, when each write returned;
// it is killed with SIGKILL at a random moment, and the file then shows which write was the last
// on disk. The lag is counted in writes and in time (from the return of the first write missing
// on disk to the kill), beside one synchronous write of the same domain measured here: one before
// each kill, so that the baseline sees the same load as the lag.
static void BM_LagUnderKill(benchmark::State& state) {
    BenchHome bench;
    constexpr int64_t maxWrites = 1 << 20;
    auto* reported = static_cast<double*>(::mmap(nullptr, sizeof(double) * maxWrites, PROT_READ | PROT_WRITE,
                                                 MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    auto seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const std::string domain = "com.corvalen.lag", other = "com.corvalen.lag-other";
    std::vector<double> writes, times, synchronous;
    std::mt19937 random(7);
    for (auto _ : state) {
        // One synchronous write of the domain, for the goal's baseline.
        const double start = seconds();
        Preferences::domain(domain).set("counter", PrefValue(int64_t{-1}));
        Preferences::flush();
        synchronous.push_back(seconds() - start);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int64_t i = 0; i < maxWrites; ++i) {
                Preferences::domain(domain).set("counter", PrefValue(i));
                Preferences::domain(other).set("counter", PrefValue(i));
                reported[i] = seconds();
            }
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(20000, 200000)(random)));
        ::kill(pid, SIGKILL);
        const double killed = seconds();
        ::waitpid(pid, nullptr, 0);
        Preferences::domain(domain).synchronize();
        const int64_t onDisk = Preferences::domain(domain).integer("counter").value_or(-1);
        int64_t last = onDisk;
        while (last + 1 < maxWrites && reported[last + 1] > 0 && reported[last + 1] <= killed)
            ++last;
        writes.push_back(static_cast<double>(last - onDisk));
        times.push_back(last > onDisk ? killed - reported[onDisk + 1] : 0);
        std::fill(reported, reported + last + 2, 0.0);
    }
    auto percentile = [](std::vector<double> v, double p) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0
                         : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
    };
    state.counters["lagWrites.median"] = percentile(writes, 0.5);
    state.counters["lagWrites.p99"] = percentile(writes, 0.99);
    state.counters["lagWrites.max"] = percentile(writes, 1);
    state.counters["lagMs.median"] = percentile(times, 0.5) * 1000;
    state.counters["lagMs.p99"] = percentile(times, 0.99) * 1000;
    state.counters["lagMs.max"] = percentile(times, 1) * 1000;
    double meanSynchronous = 0;
    for (double s : synchronous)
        meanSynchronous += s;
    meanSynchronous /= static_cast<double>(std::max<size_t>(1, synchronous.size()));
    state.counters["syncWriteMs"] = meanSynchronous * 1000;
    state.counters["syncWriteMs.median"] = percentile(synchronous, 0.5) * 1000;
    state.counters["syncWriteMs.p99"] = percentile(synchronous, 0.99) * 1000;
    // The goal: the 99th percentile in time at most 2 synchronous writes (their mean). Both
    // wait for the disk, so the same percentile of each is printed beside it.
    state.counters["p99/syncWrite"] = meanSynchronous > 0 ? percentile(times, 0.99) / meanSynchronous : 0;
    state.counters["p99/syncWrite.p99"] =
        percentile(synchronous, 0.99) > 0 ? percentile(times, 0.99) / percentile(synchronous, 0.99) : 0;
    ::munmap(reported, sizeof(double) * maxWrites);
}
BENCHMARK(BM_LagUnderKill)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading a domain at the cap against reading a small one, per byte: a fresh store reads the
// file each time.
static void BM_ReadDomainOfSize(benchmark::State& state) {
    BenchHome bench;
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string domain = "com.corvalen.size";
    std::string padding(size, 'x');
    auto encoded = *sim::encodePlist(PrefValue(PrefValue::Dictionary{{"pad", PrefValue(padding)}}));
    padding.resize(size - (encoded.size() - size));
    encoded = *sim::encodePlist(PrefValue(PrefValue::Dictionary{{"pad", PrefValue(padding)}}));
    const auto path = sim::preferencesFile(domain);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << encoded;
    }
    for (auto _ : state) {
        // Another writer's change makes the next read load the file again.
        sim::setPreferencesFolder(path.parent_path(), false);
        benchmark::DoNotOptimize(Preferences::domain(domain).contains("pad"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(encoded.size()));
}
BENCHMARK(BM_ReadDomainOfSize)->Arg(4 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

// The goals for a file at the size cap, each against its baseline here: reading it costs at most
// 2 times per byte what reading a 4 KiB file costs, and the memory held at the peak of the read
// (by what the read allocates) is at most 4 times the file.
static void BM_ReadDomainAtCap(benchmark::State& state) {
    BenchHome bench;
    auto fileOfSize = [](const std::string& domain, size_t size) {
        std::string padding(size, 'x');
        auto encoded = *sim::encodePlist(PrefValue(PrefValue::Dictionary{{"pad", PrefValue(padding)}}));
        padding.resize(size - (encoded.size() - size));
        encoded = *sim::encodePlist(PrefValue(PrefValue::Dictionary{{"pad", PrefValue(padding)}}));
        std::ofstream out(sim::preferencesFile(domain), std::ios::binary | std::ios::trunc);
        out << encoded;
        return encoded.size();
    };
    const size_t small = fileOfSize("com.corvalen.small", 4 << 10);
    const size_t cap = fileOfSize("com.corvalen.cap", 4 << 20);
    const auto folder = sim::preferencesFolder();
    // Seconds per read of a domain, each read by a fresh store, over several reads in a row, as
    // the first read of a size also pays for the memory the process takes from the system.
    auto secondsPerRead = [&](const std::string& domain, int reads) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reads; ++i) {
            sim::setPreferencesFolder(folder, false);
            benchmark::DoNotOptimize(Preferences::domain(domain).contains("pad"));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reads;
    };
    double smallPerByte = 0, capPerByte = 0;
    long peak = 0;
    for (auto _ : state) {
        smallPerByte += secondsPerRead("com.corvalen.small", 1000) / static_cast<double>(small);
        sim::setPreferencesFolder(folder, false);
        const long before = bench::liveBytes.load();
        bench::resetPeakBytes();
        capPerByte += secondsPerRead("com.corvalen.cap", 10) / static_cast<double>(cap);
        peak = std::max(peak, bench::peakBytes.load() - before);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["smallNsPerByte"] = smallPerByte / rounds * 1e9;
    state.counters["capNsPerByte"] = capPerByte / rounds * 1e9;
    // Goal: at most 2.
    state.counters["perByte/small"] = capPerByte / smallPerByte;
    state.counters["peakBytes"] = static_cast<double>(peak);
    // Goal: at most 4.
    state.counters["peak/file"] = static_cast<double>(peak) / static_cast<double>(cap);
}
BENCHMARK(BM_ReadDomainAtCap)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
