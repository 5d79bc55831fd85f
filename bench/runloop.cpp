// The cost of dispatching timers and queued blocks on the main run loop in virtual time.
#include <benchmark/benchmark.h>

#include "platform/RunLoop.h"

using namespace mac;

static void BM_TimerDispatch(benchmark::State& state) {
    auto& loop = RunLoop::resetMain(std::make_unique<VirtualClock>());
    // A few idle timers as an application has them, far in the future.
    std::vector<TimerRef> idle;
    for (int i = 0; i < state.range(0); ++i)
        idle.push_back(loop.scheduleTimer(1e6, false, [](Timer&) {}));
    int64_t fired = 0;
    auto timer = loop.scheduleTimer(0.01, true, [&](Timer&) { ++fired; });
    for (auto _ : state) {
        loop.runFor(0.01);
    }
    state.counters["fired"] = benchmark::Counter(static_cast<double>(fired), benchmark::Counter::kIsRate);
    timer->invalidate();
}
BENCHMARK(BM_TimerDispatch)->Arg(0)->Arg(20);

static void BM_PerformBlock(benchmark::State& state) {
    auto& loop = RunLoop::resetMain(std::make_unique<VirtualClock>());
    int64_t ran = 0;
    for (auto _ : state) {
        loop.performBlock([&] { ++ran; });
        loop.drain();
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_PerformBlock);

BENCHMARK_MAIN();
