// The runner's --explore in virtual time, as CI runs it: wall-clock and CPU seconds of a whole
// exploration in each appearance (the goal: under 60 s of wall time on 2 cores; run it under
// `taskset -c 0,1` to hold it to two).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "platform/ChildProcess.h"

namespace {

double childCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_Explore(benchmark::State& state, const char* appearance) {
    for (auto _ : state) {
        mac::ChildProcess runner;
        runner.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
        runner.arguments = {"--explore", "--appearance", appearance};
        runner.timeLimit = 600;
        const double cpuBefore = childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto result = runner.run();
        state.counters["wall_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_s"] = childCpuSeconds() - cpuBefore;
        if (!result.succeeded())
            state.SkipWithError("the exploration found problems");
    }
}
BENCHMARK_CAPTURE(BM_Explore, light, "light")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Explore, dark, "dark")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
