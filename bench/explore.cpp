// The runner's --explore in virtual time, as CI runs it: wall-clock and CPU seconds of a whole
// exploration in each appearance (the goal: under 60 s of wall time on 2 cores; run it under
// `taskset -c 0,1` to hold it to two).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/ChildCpuTime.h"
#include "platform/ChildProcess.h"

namespace {

void BM_Explore(benchmark::State& state, const char* appearance) {
    for (auto _ : state) {
        mac::ChildProcess runner;
        runner.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
        runner.arguments = {"--explore", "--appearance", appearance};
        runner.timeLimit = 600;
        const double cpuBefore = bench::childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto result = runner.run();
        state.counters["wall_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_s"] = bench::childCpuSeconds() - cpuBefore;
        if (!result.succeeded())
            state.SkipWithError("the exploration found problems");
    }
}
BENCHMARK_CAPTURE(BM_Explore, light, "light")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Explore, dark, "dark")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
