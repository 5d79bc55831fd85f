#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mac {

// Ticks one processor spent in each state since boot.
struct ProcessorTicks {
    uint64_t user = 0;
    uint64_t system = 0;
    uint64_t idle = 0;
    uint64_t nice = 0;
};

// The virtual-memory statistics of the host, in pages of `pageSize` bytes.
struct VMStatistics {
    uint64_t wireCount = 0;
    uint64_t internalPageCount = 0;
    uint64_t purgeableCount = 0;
    uint64_t compressorPageCount = 0;
    uint64_t pageSize = 4096;
};

// Bytes read and written by one block-storage driver since boot.
struct BlockStorageStatistics {
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
};

// One network interface's link-level byte counters. They are kept at the width the system gives
// them: where that is 32 bits they wrap at 2^32; a 64-bit counter does not wrap in practice.
struct InterfaceCounters {
    std::string name;
    uint64_t inBytes = 0;
    uint64_t outBytes = 0;
};

// A volume's capacity in bytes.
struct VolumeCapacity {
    int64_t availableForImportantUsage = 0;
    int64_t total = 0;
};

// The host's statistics: processors, memory, storage, network interfaces and volumes. Each
// reading is one request to the system; a failed request gives nothing.
class MachineStatistics {
  public:
    virtual ~MachineStatistics() = default;

    // The system's statistics.
    static MachineStatistics& system();

    // Per processor, in processor order.
    virtual std::optional<std::vector<ProcessorTicks>> processorLoad() const = 0;
    virtual std::optional<VMStatistics> vmStatistics() const = 0;
    // Swap in use, in bytes.
    virtual std::optional<uint64_t> swapUsed() const = 0;
    // The memory pressure level: 1 normal, 2 warning, 4 critical.
    virtual std::optional<int> memoryPressureLevel() const = 0;
    // The processor's brand text; empty when unknown.
    virtual std::string processorBrand() const = 0;
    // Every block-storage driver (whole disks only).
    virtual std::optional<std::vector<BlockStorageStatistics>> blockStorage() const = 0;
    // Link-level counters of every interface.
    virtual std::optional<std::vector<InterfaceCounters>> interfaces() const = 0;
    virtual std::optional<VolumeCapacity> volumeCapacity(const std::string& path) const = 0;
    virtual uint64_t physicalMemory() const = 0;
    virtual int activeProcessorCount() const = 0;
    // Seconds since the machine booted.
    virtual double uptime() const = 0;
    // The system's monotonic clock in nanoseconds: it never goes back when the date is changed.
    virtual uint64_t monotonicNanoseconds() const = 0;
};

}  // namespace mac
