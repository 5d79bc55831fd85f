#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MachineStatistics.h"

namespace cv {

// Measures the whole machine: CPU use, memory in use, disk and network rates. Each `sample`
// compares the counters with the previous reading over the real time between the two (the
// system's monotonic clock, so changing the date never gives a negative or huge rate) and keeps
// the last 60 samples. Main thread only.
class PerformanceSampler {
  public:
    struct Sample {
        double cpu = 0;  // percent, 0 to 100
        uint64_t memoryUsed = 0;
        double diskRead = 0, diskWrite = 0;  // bytes per second
        double netIn = 0, netOut = 0;        // bytes per second
    };
    struct Ticks {
        uint64_t busy = 0;
        uint64_t total = 0;
    };
    struct Totals {
        uint64_t first = 0;
        uint64_t second = 0;
    };

    static constexpr size_t historyLength = 60;
    // The shortest step rates are divided by, in seconds.
    static constexpr double minimumStep = 0.1;

    explicit PerformanceSampler(const mac::MachineStatistics& statistics);

    Sample sample();
    const std::vector<Sample>& history() const { return history_; }
    void clearHistory() { history_.clear(); }
    uint64_t totalMemory() const { return totalMemory_; }
    int cores() const { return cores_; }

    // Readings on demand; none keeps state.
    std::optional<Ticks> cpuTicks() const;
    uint64_t memoryUsed() const;
    uint64_t compressedMemory() const;
    uint64_t swapUsed() const;
    int memoryPressure() const;
    std::string cpuName() const;
    std::optional<Totals> diskBytes() const;
    // Per interface whose name does not begin with "lo": received and sent bytes.
    std::optional<std::map<std::string, std::pair<uint64_t, uint64_t>>> networkCounters() const;
    std::optional<Totals> networkBytes() const;
    std::optional<int64_t> freeDiskSpace() const;
    std::optional<int64_t> totalDiskSpace() const;

    // The growth of a counter between two readings. A fall is a wrap only where a 32-bit counter
    // can wrap: both readings fit in 32 bits and the growth across the wrap is under half the
    // counter's range. Any other fall (an interface reset or made anew under the same name) adds
    // nothing.
    static uint64_t counterDelta(uint64_t before, uint64_t after);

  private:
    const mac::MachineStatistics& statistics_;
    std::optional<Ticks> lastTicks_;
    std::optional<Totals> lastDisk_;
    std::optional<std::map<std::string, std::pair<uint64_t, uint64_t>>> lastNet_;
    uint64_t lastTime_;
    std::vector<Sample> history_;
    uint64_t totalMemory_;
    int cores_;
};

}  // namespace cv
