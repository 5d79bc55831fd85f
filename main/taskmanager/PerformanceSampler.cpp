/*
 * Turns the machine's running totals into the percentages and rates that a sample holds. The
 * sampler keeps the previous reading of each counter and of the clock; sample() takes new
 * readings, works out the differences, stores the new readings in place of the old and appends the
 * result to the history. The first sample therefore has no CPU, disk or network figure yet, only
 * memory. The other readers ask the statistics source afresh and change no state, so they can be
 * called between samples without disturbing the rates.
 */
#include "main/taskmanager/PerformanceSampler.h"

#include <algorithm>

namespace cv {

// Only a reference to the statistics source is kept, so it must outlive the sampler. The clock is
// read here so that the first sample has a start time.
PerformanceSampler::PerformanceSampler(const mac::MachineStatistics& statistics)
    : statistics_(statistics),
      lastTime_(statistics.monotonicNanoseconds()),
      totalMemory_(statistics.physicalMemory()),
      cores_(statistics.activeProcessorCount()) {}

uint64_t PerformanceSampler::counterDelta(uint64_t before, uint64_t after) {
    if (after >= before)
        return after - before;
    // From 4,294,967,000 to 200 the growth is 296 + 200 = 496, a wrap. From 1,000 to 0 it would be
    // 4,294,966,296, over half the range, so it counts as a reset and gives 0.
    constexpr uint64_t range = uint64_t(1) << 32;
    if (before >= range)
        return 0;
    const uint64_t acrossWrap = range - before + after;
    return acrossWrap < range / 2 ? acrossWrap : 0;
}

PerformanceSampler::Sample PerformanceSampler::sample() {
    const uint64_t now = statistics_.monotonicNanoseconds();
    // The comparison comes first because the times are unsigned: a clock that has not advanced
    // gives 0, which the minimum step then raises to 0.1 s, so no rate divides by zero.
    const double elapsed = now > lastTime_ ? static_cast<double>(now - lastTime_) / 1e9 : 0;
    lastTime_ = now;
    const double dt = std::max(elapsed, minimumStep);
    Sample s;

    if (auto ticks = cpuTicks()) {
        // The total must have grown, or the division would be by zero, and busy must not have
        // fallen, or the unsigned difference would be huge. Busy from 300 to 350 while the total
        // goes from 1,000 to 1,200 gives 50 / 200, or 25 percent. Otherwise the previous figure is
        // repeated, so the graph shows no false dip.
        if (lastTicks_ && ticks->total > lastTicks_->total && ticks->busy >= lastTicks_->busy)
            s.cpu = std::min(100.0, static_cast<double>(ticks->busy - lastTicks_->busy) /
                                        static_cast<double>(ticks->total - lastTicks_->total) * 100);
        else
            s.cpu = history_.empty() ? 0 : history_.back().cpu;
        lastTicks_ = ticks;
    }

    s.memoryUsed = memoryUsed();

    if (auto disk = diskBytes()) {
        // Totals that fell (a disk went away) give no rate for this one sample.
        if (lastDisk_) {
            // Reads and writes are checked separately, so a fall in one still leaves the other its
            // rate.
            if (disk->first >= lastDisk_->first)
                s.diskRead = static_cast<double>(disk->first - lastDisk_->first) / dt;
            if (disk->second >= lastDisk_->second)
                s.diskWrite = static_cast<double>(disk->second - lastDisk_->second) / dt;
        }
        lastDisk_ = disk;
    }

    if (auto net = networkCounters()) {
        // Differences per interface: one that appeared, vanished or was reset adds nothing.
        if (lastNet_) {
            uint64_t in = 0, out = 0;
            for (const auto& [name, counters] : *net) {
                auto old = lastNet_->find(name);
                if (old == lastNet_->end())
                    continue;
                in += counterDelta(old->second.first, counters.first);
                out += counterDelta(old->second.second, counters.second);
            }
            s.netIn = static_cast<double>(in) / dt;
            s.netOut = static_cast<double>(out) / dt;
        }
        // The move must follow the loop, which still reads the new counters.
        lastNet_ = std::move(net);
    }

    history_.push_back(s);
    // The size check keeps the iterator arithmetic inside the vector. With 61 samples the oldest
    // one goes.
    if (history_.size() > historyLength)
        history_.erase(history_.begin(), history_.end() - historyLength);
    return s;
}

std::optional<PerformanceSampler::Ticks> PerformanceSampler::cpuTicks() const {
    auto load = statistics_.processorLoad();
    if (!load || load->empty())
        return std::nullopt;
    Ticks t;
    // Ticks are summed over the processors, so one fully busy core out of four shows as 25
    // percent, not 100.
    for (const mac::ProcessorTicks& p : *load) {
        t.busy += p.user + p.system + p.nice;
        t.total += p.user + p.system + p.nice + p.idle;
    }
    return t;
}

uint64_t PerformanceSampler::memoryUsed() const {
    auto vm = statistics_.vmStatistics();
    if (!vm)
        return 0;
    // Application memory is the internal pages that are not purgeable, never below zero.
    const uint64_t app =
        vm->internalPageCount > vm->purgeableCount ? vm->internalPageCount - vm->purgeableCount : 0;
    // Wired 100, application 250 and compressor 20 pages of 16,384 bytes make 6,062,080 bytes. The
    // cap at physical memory is skipped when that total is 0, which would otherwise force the
    // result to 0.
    const uint64_t used = (vm->wireCount + app + vm->compressorPageCount) * vm->pageSize;
    return totalMemory_ > 0 ? std::min(used, totalMemory_) : used;
}

uint64_t PerformanceSampler::compressedMemory() const {
    auto vm = statistics_.vmStatistics();
    return vm ? vm->compressorPageCount * vm->pageSize : 0;
}

uint64_t PerformanceSampler::swapUsed() const {
    return statistics_.swapUsed().value_or(0);
}

int PerformanceSampler::memoryPressure() const {
    // Without a reading the level is 1, which the Performance page words as "Low".
    return statistics_.memoryPressureLevel().value_or(1);
}

std::string PerformanceSampler::cpuName() const {
    std::string brand = statistics_.processorBrand();
    // Cuts the name at its first NUL; where there is none, find gives npos and the whole string
    // stays.
    brand = brand.substr(0, brand.find('\0'));
    return brand.empty() ? "Processor" : brand;
}

std::optional<PerformanceSampler::Totals> PerformanceSampler::diskBytes() const {
    auto drivers = statistics_.blockStorage();
    if (!drivers)
        return std::nullopt;
    Totals t;
    for (const auto& d : *drivers) {
        t.first += d.bytesRead;
        t.second += d.bytesWritten;
    }
    return t;
}

std::optional<std::map<std::string, std::pair<uint64_t, uint64_t>>> PerformanceSampler::networkCounters()
    const {
    auto interfaces = statistics_.interfaces();
    // No interfaces at all counts as no reading, whereas a list with nothing but "lo" names gives
    // an empty map.
    if (!interfaces || interfaces->empty())
        return std::nullopt;
    std::map<std::string, std::pair<uint64_t, uint64_t>> out;
    for (const auto& i : *interfaces)
        if (!i.name.starts_with("lo"))
            out[i.name] = {i.inBytes, i.outBytes};
    return out;
}

// These sums drop when an interface disappears, which is why sample() compares the counters per
// interface instead.
std::optional<PerformanceSampler::Totals> PerformanceSampler::networkBytes() const {
    auto counters = networkCounters();
    if (!counters)
        return std::nullopt;
    Totals t;
    for (const auto& [name, c] : *counters) {
        t.first += c.first;
        t.second += c.second;
    }
    return t;
}

std::optional<int64_t> PerformanceSampler::freeDiskSpace() const {
    auto capacity = statistics_.volumeCapacity("/");
    if (!capacity)
        return std::nullopt;
    return capacity->availableForImportantUsage;
}

std::optional<int64_t> PerformanceSampler::totalDiskSpace() const {
    auto capacity = statistics_.volumeCapacity("/");
    if (!capacity)
        return std::nullopt;
    return capacity->total;
}

}  // namespace cv
