// The address bar's two hot paths: refreshing the suggestions, done on every keystroke on the
// main thread, in a folder of 10,000 entries (target under 20 ms), with a prefix that most names
// share and with one that few share; and `forward` inside the event tap's callback (target under
// 10 µs, at most one allocation, the queued block). Allocations are counted per call. The
// canonical matching of the suggestions is also set against a plain byte comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "main/finder/AddressBarPath.h"
#include "main/finder/FinderAddressBar.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Finder.h"

#include "bench/AllocationCounter.h"

using bench::allocations;
namespace fs = std::filesystem;

namespace {

mac::sim::TemporaryHome& home() {
    static mac::sim::TemporaryHome h;
    return h;
}

// 10,000 entries: a tenth of them folders, names like "file 123.txt" and "folder 45".
const fs::path& bigFolder() {
    static fs::path folder = [] {
        fs::path f = home().root() / "Big";
        fs::create_directories(f);
        for (int i = 0; i < 10000; ++i) {
            if (i % 10 == 0)
                fs::create_directories(f / ("folder " + std::to_string(i)));
            else
                std::ofstream(f / ("file " + std::to_string(i) + ".txt"));
        }
        return f;
    }();
    return folder;
}

void refresh(benchmark::State& state, const char* prefix) {
    const std::string folder = bigFolder().string();
    mac::NameOrder comparer;
    long before = allocations.load();
    size_t offered = 0;
    for (auto _ : state) {
        auto names = cv::AddressBarPath::suggestions(folder, prefix, comparer);
        offered = names.size();
        benchmark::DoNotOptimize(names);
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["allocs/refresh"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}

void BM_SuggestionsMostNamesMatch(benchmark::State& state) {
    refresh(state, "f");
}
BENCHMARK(BM_SuggestionsMostNamesMatch)->Unit(benchmark::kMillisecond);

void BM_SuggestionsFewNamesMatch(benchmark::State& state) {
    refresh(state, "folder 99");
}
BENCHMARK(BM_SuggestionsFewNamesMatch)->Unit(benchmark::kMillisecond);

// The goal as a ratio against a baseline measured here: the suggestions for a folder of 10,000
// entries, matched canonically in the user's locale, take at most 1.5× of the same walk of the
// folder that compares the names' bytes with the typed prefix.
void BM_CanonicalMatchingAgainstByteComparison(benchmark::State& state) {
    const std::string folder = bigFolder().string();
    const std::string prefix = "file 12";
    mac::NameOrder comparer;
    using Clock = std::chrono::steady_clock;
    double canonical = 0, bytes = 0;
    size_t offered = 0, byteMatches = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto names = cv::AddressBarPath::suggestions(folder, prefix, comparer);
        benchmark::DoNotOptimize(names);
        canonical += std::chrono::duration<double>(Clock::now() - start).count();
        offered = names.size();

        start = Clock::now();
        std::vector<std::string> plain;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                plain.push_back(std::move(name));
        }
        std::sort(plain.begin(), plain.end());
        benchmark::DoNotOptimize(plain);
        bytes += std::chrono::duration<double>(Clock::now() - start).count();
        byteMatches = plain.size();
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["byteMatches"] = static_cast<double>(byteMatches);
    state.counters["canonicalToBytesRatio"] = canonical / bytes;
    std::printf(
        "10,000 suggestions: canonical matching takes %.2f× of a plain byte comparison "
        "(goal: at most 1.5×)\n",
        canonical / bytes);
    std::fflush(stdout);
}
BENCHMARK(BM_CanonicalMatchingAgainstByteComparison)->Unit(benchmark::kMillisecond)->Iterations(10);

// The bar shown over a Finder window, as the event tap finds it.
cv::FinderAddressBar& shownBar() {
    static cv::FinderAddressBar* bar = [] {
        mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
        mac::sim::setPreferencesFolder(home().home().preferences());
        auto& desktop = mac::sim::Desktop::shared();
        desktop.permissions().accessibilityTrusted = true;
        desktop.addScreen({0, 0, 1440, 900});
        auto& finder = desktop.launch<mac::sim::Finder>();
        finder.openFolder(home().root() / "Documents");
        desktop.activate(finder.pid());
        mac::mainLoop().drain();
        auto* made = new cv::FinderAddressBar([] {}, mac::mainLoop());
        made->showOverFinder();
        mac::mainLoop().drain();
        return made;
    }();
    return *bar;
}

void BM_ForwardInTheTap(benchmark::State& state) {
    cv::FinderAddressBar& bar = shownBar();
    if (!bar.isShowing()) {
        state.SkipWithError("the bar did not show");
        return;
    }
    // A key-up: forwarding costs the same as for a key-down, and delivering it leaves the field
    // as it is, so the field does not grow over millions of iterations.
    mac::Event key = mac::Event::keyboard(nullptr, mac::KeyCode::a, false);
    long counted = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        long before = allocations.load();
        benchmark::DoNotOptimize(bar.forward(key));
        counted += allocations.load() - before;
        // The queued deliveries run outside the measured time, as the run loop's next turn.
        if (++calls % 256 == 0) {
            state.PauseTiming();
            mac::mainLoop().drain();
            state.ResumeTiming();
        }
    }
    state.counters["allocs/forward"] = static_cast<double>(counted) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ForwardInTheTap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
