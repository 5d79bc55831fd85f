#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/taskmanager/ProcessGroup.h"
#include "platform/DispatchQueue.h"
#include "platform/Image.h"
#include "platform/ProcessStatistics.h"

namespace cv {

// Turns the current user's processes into groups: one per application bundle (helpers included)
// or per executable name outside any bundle, with CPU share, memory, window count and whether
// the application answers. Called on the main thread; `sampleAsync` reads and groups the
// processes on the sampler's own serial queue, and the not-responding probes run on another.
class ProcessSampler {
  public:
    // One reading of one process.
    struct Raw {
        int32_t pid = 0;
        std::string path;
        std::string name;
        uint64_t cpuTime = 0;  // nanoseconds
        uint64_t memory = 0;
        uint64_t startTime = 0;
        uint32_t threads = 1;
        // Ended, waiting for its parent to collect it.
        bool exited = false;
    };

    // The seconds between probe cycles and the probe's time-out.
    static constexpr double probeInterval = 3.0;
    static constexpr double probeTimeout = 1.0;
    // The shortest step, in seconds, that CPU shares are measured over: the kernel counts
    // processor time in ticks, and over a shorter step one tick more or less is a large share.
    static constexpr double minimumStep = 0.1;

    // `cores` is the number of active processors, which the CPU shares are divided by.
    ProcessSampler(const mac::ProcessStatistics& statistics, int cores);
    ~ProcessSampler();
    ProcessSampler(const ProcessSampler&) = delete;
    ProcessSampler& operator=(const ProcessSampler&) = delete;

    // One pass at `now` (the run loop's date, which spaces the probe cycles), all of it on the
    // calling thread.
    std::vector<ProcessGroup> sample(double now);
    // One pass whose processes are read, measured and grouped on the sampler's queue; only the
    // finished groups come back, to `done` on the main thread. Nothing comes back once the
    // sampler is gone.
    void sampleAsync(double now, std::function<void(std::vector<ProcessGroup>)> done);
    // Whether a not-responding probe is still out (its answer reaches the main thread later).
    bool isProbing() const { return !probing_.empty(); }

    // The user's processes in the kernel's order.
    static std::vector<Raw> rawProcesses(const mac::ProcessStatistics& statistics);
    // The user's processes among `pids`, in that order.
    static std::vector<Raw> rawProcesses(const mac::ProcessStatistics& statistics,
                                         const std::vector<int32_t>& pids);
    std::vector<Raw> rawProcesses() const { return rawProcesses(statistics_); }
    // The outermost application bundle a path lies in.
    static std::optional<std::string> appBundle(const std::string& path);
    // Windows at least 120 × 80 points on the normal layer, per owner pid.
    static std::map<int32_t, int> windowCounts();

    const std::set<int32_t>& notResponding() const { return notResponding_; }

  private:
    // A running application as the grouping reads it: plain values, safe on any thread.
    struct AppAt {
        size_t index = 0;
        int32_t pid = 0;
        std::optional<std::string> localizedName;
    };
    // What a pass takes from the main thread before it reads the processes.
    struct Surroundings {
        std::vector<mac::RunningApplication> apps;
        std::map<std::string, AppAt> appsByPath;
        std::map<int32_t, int> windows;
        // The processes that are read on the main thread only.
        std::vector<Raw> mainRaws;
    };
    struct Entry {
        std::string key;
        std::optional<std::string> bundle;
        std::string name;
        std::optional<AppAt> app;
        int32_t mainPID = 0;
        std::vector<int32_t> pids;
        std::vector<uint64_t> startTimes;
        bool exited = true;
        double cpu = 0;
        uint64_t memory = 0;
        int windows = 0;
    };

    Surroundings surroundings() const;
    // Shares, grouping and sums: the work that grows with the processes. Any thread.
    std::vector<Entry> measure(std::vector<Raw> raws, const Surroundings& around);
    // Names, icons and the not-responding state. Main thread.
    std::vector<ProcessGroup> finish(std::vector<Entry> entries, const Surroundings& around, double now);
    void checkResponding(const std::vector<mac::RunningApplication>& apps, double now);

    const mac::ProcessStatistics& statistics_;
    double cores_;
    // Guards the CPU readings below, which `measure` reads and replaces on either thread.
    std::mutex measuring_;
    std::map<int32_t, uint64_t> lastCPU_;
    uint64_t lastTime_ = 0;
    // The shares of the last step long enough to measure, given again for a shorter one.
    std::map<int32_t, double> lastShare_;
    std::set<int32_t> notResponding_;
    std::optional<double> lastRespondingCheck_;
    std::map<std::string, std::shared_ptr<const mac::Image>> iconCache_;
    std::map<int32_t, int> unanswered_;
    // Pids whose probe has not come back yet: a cycle skips them and keeps their count.
    std::set<int32_t> probing_;
    std::shared_ptr<ProcessSampler*> self_;
    std::unique_ptr<mac::DispatchQueue> checkQueue_;
    std::unique_ptr<mac::DispatchQueue> sampleQueue_;
};

}  // namespace cv
