// The task manager's costs: one process sample against `ps` doing the same listing (run as a
// child in the same program, so the ratio is printed) at the machine's count of processes and
// with 500, 2,000 and 4,000 sleeping ones more, the main thread's longest stall while the window
// samples them, one machine sample, rebuilding the rows of 500 groups, and the sampling loop's
// share of one core over a minute.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

// Sleeping child processes that the benchmark starts and ends. Each is a `sleep` of its own,
// started by vfork and exec (so that no child shares the benchmark's memory and slows its page
// faults) and told to die with this thread, so that none outlives a benchmark that is stopped
// or crashes.
class TaskManagerBenchSleepers {
    // One sleeper; a function of its own, so that nothing of the caller's frame is live across
    // the vfork.
    [[gnu::noinline]] static pid_t spawn(const char* path, const char* const* argv, pid_t parent) {
        const pid_t pid = ::vfork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() == parent)
                ::execv(path, const_cast<char**>(argv));
            ::_exit(127);
        }
        return pid;
    }

  public:
    explicit TaskManagerBenchSleepers(int count) {
        const char* path = ::access("/usr/bin/sleep", X_OK) == 0 ? "/usr/bin/sleep" : "/bin/sleep";
        const char* argv[] = {"sleep", "3600", nullptr};
        const pid_t parent = ::getpid();
        pids_.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            if (const pid_t pid = spawn(path, argv, parent); pid > 0)
                pids_.push_back(pid);
    }
    ~TaskManagerBenchSleepers() {
        for (pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }
    TaskManagerBenchSleepers(const TaskManagerBenchSleepers&) = delete;
    TaskManagerBenchSleepers& operator=(const TaskManagerBenchSleepers&) = delete;

  private:
    std::vector<pid_t> pids_;
};

// Queues an empty block on the main queue every 2 ms from another thread and keeps the longest
// wait: the main thread's longest stall while it runs.
class TaskManagerBenchStallWatch {
  public:
    TaskManagerBenchStallWatch() {
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto queued = std::chrono::steady_clock::now();
                auto longest = longest_;
                mac::RunLoop::main().async([queued, longest] {
                    const int64_t waited = std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - queued)
                                               .count();
                    int64_t seen = longest->load();
                    while (waited > seen && !longest->compare_exchange_weak(seen, waited)) {
                    }
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~TaskManagerBenchStallWatch() {
        stop_ = true;
        thread_.join();
    }
    TaskManagerBenchStallWatch(const TaskManagerBenchStallWatch&) = delete;
    TaskManagerBenchStallWatch& operator=(const TaskManagerBenchStallWatch&) = delete;
    double longestMilliseconds() const { return static_cast<double>(longest_->load()) / 1000; }

  private:
    std::shared_ptr<std::atomic<int64_t>> longest_ = std::make_shared<std::atomic<int64_t>>(0);
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The argument is the number of sleeping processes started besides the machine's own.
void BM_ProcessSampleAgainstPs(benchmark::State& state) {
    TaskManagerBenchSleepers sleepers(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_ProcessSampleAgainstPs)
    ->ArgName("extra")
    ->Arg(0)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

// The window open on Processes at High speed for 10 seconds, each process sample coming back from
// the sampler's queue: the main thread's longest stall, against the same watch over an idle loop
// in the same run, and the main thread's own CPU time per tick.
void BM_MainThreadStallPerTick(benchmark::State& state) {
    TaskManagerBenchSleepers sleepers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        mac::sim::Scene scene;
        scene.addScreen(1440, 900);
        mac::sim::TemporaryHome home;
        cv::TaskManager tm({mac::Preferences::standard(), mac::ProcessStatistics::system(),
                            mac::MachineStatistics::system(), nullptr, std::nullopt});
        double idle = 0;
        {
            // Half a second of real time on an idle loop: the watch's own floor under this load.
            TaskManagerBenchStallWatch watch;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (std::chrono::steady_clock::now() < end)
                mac::mainLoop().drain();
            idle = watch.longestMilliseconds();
        }
        tm.setUpdateSpeed(cv::UpdateSpeed::high);
        tm.show();
        scene.settle();
        const int before = tm.processSamples();
        {
            TaskManagerBenchStallWatch watch;
            scene.wait(10);
            state.counters["stall_ms"] = watch.longestMilliseconds();
        }
        state.counters["idle_stall_ms"] = idle;
        state.counters["samples"] = tm.processSamples() - before;
        state.counters["groups"] = static_cast<double>(tm.groups().size());
        // The main thread's own CPU time per tick, which the machine's load does not lengthen:
        // the tick and then the run loop until the sample's rows are back.
        tm.setUpdateSpeed(cv::UpdateSpeed::paused);
        double most = 0;
        for (int i = 0; i < 10; ++i) {
            const int sampled = tm.processSamples();
            const double start = threadSeconds();
            tm.tick();
            mac::mainLoop().runUntil([&] { return tm.processSamples() > sampled; }, 30);
            most = std::max(most, threadSeconds() - start);
        }
        state.counters["main_cpu_per_tick_ms"] = most * 1e3;
    }
}
BENCHMARK(BM_MainThreadStallPerTick)
    ->ArgName("extra")
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
