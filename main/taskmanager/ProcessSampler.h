#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
// the application answers. Main thread only; the not-responding probes run on a serial queue.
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

    // One pass at `now` (the run loop's date, which spaces the probe cycles).
    std::vector<ProcessGroup> sample(double now);

    // The user's processes in the kernel's order.
    static std::vector<Raw> rawProcesses(const mac::ProcessStatistics& statistics);
    std::vector<Raw> rawProcesses() const { return rawProcesses(statistics_); }
    // The outermost application bundle a path lies in.
    static std::optional<std::string> appBundle(const std::string& path);
    // Windows at least 120 × 80 points on the normal layer, per owner pid.
    static std::map<int32_t, int> windowCounts();

    const std::set<int32_t>& notResponding() const { return notResponding_; }

  private:
    void checkResponding(const std::vector<mac::RunningApplication>& apps, double now);

    const mac::ProcessStatistics& statistics_;
    double cores_;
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
};

}  // namespace cv
