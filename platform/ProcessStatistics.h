#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mac {

// What the kernel's BSD record of a process holds that Corvalen reads.
struct ProcessBsdInfo {
    // The effective user of the process.
    uint32_t uid = 0;
    // The short name of the process (at most 32 bytes).
    std::string name;
    // When the process started, in the kernel's units; with the pid it names one process for good.
    uint64_t startTime = 0;
    // The process has ended and waits for its parent to collect it (a zombie): it holds no
    // memory and runs no more.
    bool zombie = false;
};

// A process's resource usage: CPU time in absolute-time units (see `timebase`), the physical
// memory footprint in bytes and the number of threads.
struct ProcessResourceUsage {
    uint64_t userTime = 0;
    uint64_t systemTime = 0;
    uint64_t physFootprint = 0;
    // Threads the process has; it can use at most this many processors at once.
    uint32_t threadCount = 1;
};

// One process as a sample reads it: its BSD record, resource usage and executable path.
struct ProcessRecord {
    ProcessBsdInfo info;
    ProcessResourceUsage usage;
    // Nothing when the path cannot be read.
    std::optional<std::string> path;
};

// The numerator and denominator that turn absolute-time units into nanoseconds.
struct Timebase {
    uint32_t numer = 1;
    uint32_t denom = 1;
};

// The kernel's process statistics: the list of processes, each one's BSD record, resource usage
// and executable path, and signals to a process. Calls never fail loudly: a process that is gone
// or not readable gives nothing.
class ProcessStatistics {
  public:
    virtual ~ProcessStatistics() = default;

    // The system's statistics.
    static const ProcessStatistics& system();

    // Every process identifier, in the kernel's order.
    virtual std::vector<int32_t> listAllPids() const = 0;
    // The processes whose records are read on the main thread only (none on a real machine; the
    // window server's own applications on a simulated one), listed after the others.
    virtual std::vector<int32_t> mainThreadPids() const { return {}; }
    // Every process but those of `mainThreadPids`, in the kernel's order; these may be listed and
    // read on any thread.
    virtual std::vector<int32_t> otherPids() const { return listAllPids(); }
    virtual std::optional<ProcessBsdInfo> bsdInfo(int32_t pid) const = 0;
    virtual std::optional<ProcessResourceUsage> resourceUsage(int32_t pid) const = 0;
    // The executable's full path; nothing when it cannot be read.
    virtual std::optional<std::string> executablePath(int32_t pid) const = 0;
    // The three above at once for a process of the user `uid`, each of the kernel's records read
    // once; nothing when the process is gone, is not readable or runs as another user.
    virtual std::optional<ProcessRecord> record(int32_t pid, uint32_t uid) const {
        auto info = bsdInfo(pid);
        if (!info || info->uid != uid)
            return std::nullopt;
        auto usage = resourceUsage(pid);
        if (!usage)
            return std::nullopt;
        return ProcessRecord{std::move(*info), *usage, executablePath(pid)};
    }
    virtual Timebase timebase() const = 0;
    // The user this process runs as.
    virtual uint32_t currentUid() const = 0;
    // The system's monotonic uptime in nanoseconds; it never goes back when the date is changed.
    virtual uint64_t uptimeNanoseconds() const = 0;
    // Sends `signal` to the process `pid`, but only while it is still the process that started at
    // `startTime` (a pid can be reused by another process). False when it is gone, another
    // process now holds the pid, or the signal could not be sent.
    virtual bool sendSignal(int32_t pid, uint64_t startTime, int signal) const = 0;
    // The paths of the files and folders a process of this user holds open, from the kernel's
    // list of its descriptors; nothing when it is gone or not readable.
    virtual std::vector<std::string> openPaths(int32_t pid) const {
        (void)pid;
        return {};
    }
};

}  // namespace mac
