// The task manager's costs: one process sample against `ps` doing the same listing (run as a
// child in the same program, so the ratio is printed), one machine sample, rebuilding the rows of
// 500 groups, and the sampling loop's share of one core over a minute.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include "main/taskmanager/PerformanceSampler.h"
#include "main/taskmanager/ProcessRows.h"
#include "main/taskmanager/ProcessSampler.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/MachineStatistics.h"
#include "platform/ProcessStatistics.h"
#include "platform/RunLoop.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double threadSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// The whole process, the probes' queue included.
double processSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// User and system time of one `ps -e -o pid,uid,rss,time,comm` run, its output thrown away.
double psSeconds() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"ps", "-e", "-o", "pid,uid,rss,time,comm", nullptr};
    pid_t pid = 0;
    double seconds = 0;
    if (posix_spawnp(&pid, "ps", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid)
            seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

void BM_ProcessSampleAgainstPs(benchmark::State& state) {
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    cv::ProcessSampler sampler(mac::ProcessStatistics::system(),
                               mac::MachineStatistics::system().activeProcessorCount());
    double ours = 0, ps = 0;
    size_t groups = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        auto result = sampler.sample(0);
        ours += threadSeconds() - start;
        groups = result.size();
        state.PauseTiming();
        ps += psSeconds();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["ps_us"] = ps / n * 1e6;
    state.counters["ours_per_ps"] = ps > 0 ? ours / ps : 0;
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_ProcessSampleAgainstPs)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_MachineSample(benchmark::State& state) {
    cv::PerformanceSampler sampler(mac::MachineStatistics::system());
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(BM_MachineSample)->Unit(benchmark::kMicrosecond);

void BM_RebuildRows500(benchmark::State& state) {
    std::vector<cv::ProcessGroup> groups(500);
    for (int i = 0; i < 500; ++i) {
        groups[i].key = "proc:p" + std::to_string(i);
        groups[i].name = "Process " + std::to_string((i * 7919) % 500);
        groups[i].cpu = (i * 31) % 97 / 3.0;
        groups[i].memory = static_cast<uint64_t>(i) * 1'000'003;
        groups[i].isApp = i % 10 == 0;
        groups[i].pids = {i + 1};
    }
    for (auto _ : state) {
        auto rows = cv::ProcessRows::build(groups, "", "cpu", false);
        auto summary = cv::ProcessRows::summary(groups, 1'000'000'000, 16'000'000'000);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(BM_RebuildRows500)->Unit(benchmark::kMicrosecond);

// A minute of the loop at Normal speed on virtual time: the process's CPU time it took, as a
// share of one core over that minute. Minimised, only the machine is sampled; with the window
// open on Processes, the processes too.
void loopMinute(benchmark::State& state, bool minimised) {
    for (auto _ : state) {
        state.PauseTiming();
        mac::sim::Scene scene;
        scene.addScreen(1440, 900);
        mac::sim::TemporaryHome home;
        cv::TaskManager tm({mac::Preferences::standard(), mac::ProcessStatistics::system(),
                            mac::MachineStatistics::system(), nullptr, std::nullopt});
        tm.show();
        scene.settle();
        if (minimised)
            tm.window()->miniaturize();
        state.ResumeTiming();
        const double start = processSeconds();
        scene.wait(60);
        state.counters["percent_of_core"] = (processSeconds() - start) / 60 * 100;
        state.counters["ticks"] = tm.ticks();
    }
}
void BM_LoopMinuteMinimised(benchmark::State& state) {
    loopMinute(state, true);
}
void BM_LoopMinuteOnProcesses(benchmark::State& state) {
    loopMinute(state, false);
}
BENCHMARK(BM_LoopMinuteMinimised)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoopMinuteOnProcesses)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
