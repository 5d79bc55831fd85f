// The runner's whole self-test in virtual time, as CI runs it: wall-clock and CPU seconds of a
// run (the goal: under 60 s of wall time on 2 cores), and whether two runs write the same log
// once dates, times and live machine figures are masked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

#include "bench/ChildCpuTime.h"
#include "platform/ChildProcess.h"

namespace {

// The run's printed lines with what differs from run to run masked: dates, times, the home
// folder and numbers measured on the live machine.
std::string masked(const std::string& output) {
    static const std::regex date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)");
    static const std::regex home(R"(/tmp/corvalen-selftest\.[A-Za-z0-9]+)");
    static const std::regex figure(R"(\d+(\.\d+)?)");
    std::string out = std::regex_replace(output, date, "<date>");
    out = std::regex_replace(out, home, "<home>");
    return std::regex_replace(out, figure, "<n>");
}

mac::ChildResult runSelfTest() {
    mac::ChildProcess runner;
    runner.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    runner.arguments = {"--self-test"};
    runner.timeLimit = 600;
    return runner.run();
}

void BM_SelfTest(benchmark::State& state) {
    std::string first;
    bool same = true;
    for (auto _ : state) {
        const double cpuBefore = bench::childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto result = runSelfTest();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["wall_s"] = wall;
        state.counters["cpu_s"] = bench::childCpuSeconds() - cpuBefore;
        if (!result.succeeded())
            state.SkipWithError("the self-test did not pass");
        const std::string log = masked(result.standardOutput);
        if (first.empty())
            first = log;
        else
            same = same && log == first;
    }
    state.counters["logs_identical"] = same ? 1 : 0;
}
BENCHMARK(BM_SelfTest)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
