/*
 * Answers the Mac-style statistics queries from Linux sources. Each query reads its source afresh
 * and the object holds no state, so figures from separate calls belong to slightly different
 * moments. The counters for processors, disks and interfaces are running totals, so a rate takes
 * two readings and their difference. Sources that cannot be read or parsed mostly give an empty
 * optional; the plain return types fall back to an empty string, 0 or 1.
 */
#include "platform/MachineStatistics.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace mac {

namespace {

// Copies the stream to its end instead of asking for a size first, since files in /proc report a
// size of zero. A file that cannot be opened gives an empty string, which the parsers treat as a
// missing value.
std::string readFile(const char* path) {
    std::ifstream in(path);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

uint64_t clockNanoseconds(clockid_t clock) {
    // Zeroed first, so a clock that cannot be read yields 0.
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The value in kB of a /proc/meminfo line such as "MemAvailable:  123 kB", in bytes.
std::optional<uint64_t> meminfoBytes(const std::string& meminfo, std::string_view key) {
    size_t at = 0;
    while ((at = meminfo.find(key, at)) != std::string::npos) {
        // The key must start a line and be followed at once by a colon; otherwise "Zswap" would
        // match "Zswapped:" and a key could match the tail of a longer name. With the line
        // "MemAvailable:  123 kB" the result is 123 * 1024 = 125952.
        if ((at == 0 || meminfo[at - 1] == '\n') && meminfo.compare(at + key.size(), 1, ":") == 0) {
            unsigned long long kb = 0;
            if (std::sscanf(meminfo.c_str() + at + key.size() + 1, "%llu", &kb) == 1)
                return static_cast<uint64_t>(kb) * 1024;
            return std::nullopt;
        }
        // Moves past the rejected match, so the search advances and ends.
        at += key.size();
    }
    return std::nullopt;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The Linux machine read as the Mac's host statistics: /proc/stat ticks, /proc/meminfo,
// /proc/pressure/memory, /proc/cpuinfo, /proc/diskstats for whole disks, /proc/net/dev,
// statvfs and sysinfo.
class SystemMachineStatistics final : public MachineStatistics {
  public:
    std::optional<std::vector<ProcessorTicks>> processorLoad() const override {
        std::ifstream in("/proc/stat");
        if (!in)
            return std::nullopt;
        std::vector<ProcessorTicks> out;
        std::string line;
        while (std::getline(in, line)) {
            // "cpuN user nice system idle iowait irq softirq steal ..."; the first line "cpu " is
            // the sum and is skipped.
            if (!startsWith(line, "cpu"))
                break;
            if (line.size() < 4 || line[3] == ' ')
                continue;
            unsigned long long user = 0, nice = 0, sys = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                               steal = 0;
            const char* fields = std::strchr(line.c_str(), ' ');
            // Four numbers are enough; the later columns stay 0 if the line lacks them.
            if (!fields || std::sscanf(fields, "%llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &sys,
                                       &idle, &iowait, &irq, &softirq, &steal) < 4)
                continue;
            // Folds eight Linux columns into four. "cpu0 100 5 30 800 20 1 2 0" gives user 100,
            // system 30 + 1 + 2 + 0 = 33, idle 800 + 20 = 820 and nice 5.
            out.push_back({user, sys + irq + softirq + steal, idle + iowait, nice});
        }
        if (out.empty())
            return std::nullopt;
        return out;
    }

    // Splits the memory in use into compressed and wired pages. With 16000000 kB total, 10000000
    // kB available, 1000000 kB of Zswap and 4096-byte pages, 6000000 kB are used: 250000
    // compressed pages and 1250000 wired ones.
    std::optional<VMStatistics> vmStatistics() const override {
        std::string meminfo = readFile("/proc/meminfo");
        auto total = meminfoBytes(meminfo, "MemTotal");
        auto available = meminfoBytes(meminfo, "MemAvailable");
        if (!total || !available)
            return std::nullopt;
        VMStatistics vm;
        vm.pageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        if (vm.pageSize == 0)
            vm.pageSize = 4096;
        const uint64_t used = *total > *available ? *total - *available : 0;
        // A kernel without a Zswap line counts as no compression. Capping at the used amount keeps
        // the unsigned subtraction below from wrapping.
        const uint64_t compressed = std::min(meminfoBytes(meminfo, "Zswap").value_or(0), used);
        vm.compressorPageCount = compressed / vm.pageSize;
        vm.wireCount = (used - compressed) / vm.pageSize;
        return vm;
    }

    std::optional<uint64_t> swapUsed() const override {
        std::string meminfo = readFile("/proc/meminfo");
        auto total = meminfoBytes(meminfo, "SwapTotal");
        auto free = meminfoBytes(meminfo, "SwapFree");
        if (!total || !free)
            return std::nullopt;
        // The two values are unsigned, so the comparison guards against wrapping to a huge number.
        return *total > *free ? *total - *free : 0;
    }

    std::optional<int> memoryPressureLevel() const override {
        // "some avg10=1.23 ..." and "full avg10=0.00 ...": the share of time tasks stalled on
        // memory over the last ten seconds.
        std::string text = readFile("/proc/pressure/memory");
        double some = 0, full = 0;
        const char* s = std::strstr(text.c_str(), "some avg10=");
        const char* f = std::strstr(text.c_str(), "full avg10=");
        // Also the way out when the kernel has no pressure file: the text is then empty and "some"
        // is not found.
        if (!s || std::sscanf(s, "some avg10=%lf", &some) != 1)
            return std::nullopt;
        if (f)
            std::sscanf(f, "full avg10=%lf", &full);
        // The most severe level is tested first. A "some" of 12.5 with a "full" of 3 gives 2,
        // while a "some" of 15 with a "full" of 10 gives 4.
        if (full >= 10 || some >= 40)
            return 4;
        if (some >= 10)
            return 2;
        return 1;
    }

    std::string processorBrand() const override {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        while (std::getline(in, line)) {
            // The first "model name" line decides; processors listed after it are not looked at.
            if (!startsWith(line, "model name"))
                continue;
            size_t colon = line.find(':');
            if (colon == std::string::npos)
                return {};
            size_t start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
        return {};
    }

    std::optional<std::vector<BlockStorageStatistics>> blockStorage() const override {
        std::ifstream in("/proc/diskstats");
        if (!in)
            return std::nullopt;
        std::vector<BlockStorageStatistics> out;
        std::string line;
        while (std::getline(in, line)) {
            unsigned major = 0, minor = 0;
            char name[64] = {};
            unsigned long long readsDone = 0, readsMerged = 0, sectorsRead = 0, readMs = 0, writesDone = 0,
                               writesMerged = 0, sectorsWritten = 0;
            // The %63s width leaves room for the terminating NUL in the 64-byte name. Lines with
            // fewer than these ten fields are skipped.
            if (std::sscanf(line.c_str(), "%u %u %63s %llu %llu %llu %llu %llu %llu %llu", &major, &minor,
                            name, &readsDone, &readsMerged, &sectorsRead, &readMs, &writesDone, &writesMerged,
                            &sectorsWritten) != 10)
                continue;
            std::string_view n(name);
            // Loop, RAM and device-mapper devices are left out; a dm- device passes its traffic to
            // the disks beneath, so counting both would count the same bytes twice.
            if (startsWith(n, "loop") || startsWith(n, "ram") || startsWith(n, "zram") ||
                startsWith(n, "dm-"))
                continue;
            // Whole disks are listed in /sys/block; partitions only inside their disk's folder.
            std::string sys = "/sys/block/" + std::string(n);
            // For example, sda has an entry there but its partition sda1 does not, so sda1 is not
            // added on top of its disk.
            if (::access(sys.c_str(), F_OK) != 0)
                continue;
            // The kernel counts these sectors in units of 512 bytes whatever the disk's own sector
            // size: 2048 sectors are 1048576 bytes.
            out.push_back({sectorsRead * 512, sectorsWritten * 512});
        }
        return out;
    }

    std::optional<std::vector<InterfaceCounters>> interfaces() const override {
        std::ifstream in("/proc/net/dev");
        if (!in)
            return std::nullopt;
        std::vector<InterfaceCounters> out;
        std::string line;
        while (std::getline(in, line)) {
            size_t colon = line.find(':');
            // The two heading lines contain no colon and drop out here.
            if (colon == std::string::npos)
                continue;
            // Names are padded with spaces on the left, so the name runs from the first non-space
            // to the colon.
            size_t start = line.find_first_not_of(' ');
            std::string name = line.substr(start, colon - start);
            unsigned long long rx = 0, tx = 0, skip = 0;
            // Received bytes are the first column and sent bytes the ninth; the seven between are
            // read into one throwaway variable. The loopback interface is reported like the
            // others.
            if (std::sscanf(line.c_str() + colon + 1, "%llu %llu %llu %llu %llu %llu %llu %llu %llu", &rx,
                            &skip, &skip, &skip, &skip, &skip, &skip, &skip, &tx) != 9)
                continue;
            out.push_back({name, uint64_t(rx), uint64_t(tx)});
        }
        if (out.empty())
            return std::nullopt;
        return out;
    }

    std::optional<VolumeCapacity> volumeCapacity(const std::string& path) const override {
        struct statvfs s {};
        if (::statvfs(path.c_str(), &s) != 0)
            return std::nullopt;
        // f_bavail leaves out the blocks reserved for the superuser, so this is the space ordinary
        // programs can use. Both counts are in units of f_frsize.
        return VolumeCapacity{static_cast<int64_t>(s.f_bavail * s.f_frsize),
                              static_cast<int64_t>(s.f_blocks * s.f_frsize)};
    }

    uint64_t physicalMemory() const override {
        struct sysinfo info {};
        if (::sysinfo(&info) != 0)
            return 0;
        // totalram is counted in units of mem_unit bytes, so it has to be multiplied to give
        // bytes.
        return static_cast<uint64_t>(info.totalram) * info.mem_unit;
    }

    int activeProcessorCount() const override {
        long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<int>(n) : 1;
    }

    // CLOCK_BOOTTIME includes time spent suspended, whereas the CLOCK_MONOTONIC used below does
    // not, so the two readings can drift apart.
    double uptime() const override { return static_cast<double>(clockNanoseconds(CLOCK_BOOTTIME)) / 1e9; }
    uint64_t monotonicNanoseconds() const override { return clockNanoseconds(CLOCK_MONOTONIC); }
};

}  // namespace

MachineStatistics& MachineStatistics::system() {
    // Created on the first call and shared by all callers from then on; they must not delete it.
    static SystemMachineStatistics statistics;
    return statistics;
}

}  // namespace mac
