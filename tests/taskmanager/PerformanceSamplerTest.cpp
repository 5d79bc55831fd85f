// The machine sampler fed by a test reader: rates over the monotonic clock, wrapped and vanished
// counters, the history, and the readings on demand.

#include <gtest/gtest.h>

#include "main/taskmanager/PerformanceSampler.h"

namespace cv::test {
namespace {

class FakeMachine : public mac::MachineStatistics {
  public:
    std::optional<std::vector<mac::ProcessorTicks>> processorLoad() const override { return load; }
    std::optional<mac::VMStatistics> vmStatistics() const override { return vm; }
    std::optional<uint64_t> swapUsed() const override { return swap; }
    std::optional<int> memoryPressureLevel() const override { return pressure; }
    std::string processorBrand() const override { return brand; }
    std::optional<std::vector<mac::BlockStorageStatistics>> blockStorage() const override { return disks; }
    std::optional<std::vector<mac::InterfaceCounters>> interfaces() const override { return links; }
    std::optional<mac::VolumeCapacity> volumeCapacity(const std::string&) const override { return volume; }
    uint64_t physicalMemory() const override { return 16ull << 30; }
    int activeProcessorCount() const override { return 4; }
    double uptime() const override { return 1000; }
    uint64_t monotonicNanoseconds() const override { return clock; }

    void advance(double seconds) { clock += static_cast<uint64_t>(seconds * 1e9); }

    std::optional<std::vector<mac::ProcessorTicks>> load = std::vector<mac::ProcessorTicks>{{10, 10, 80, 0}};
    std::optional<mac::VMStatistics> vm = mac::VMStatistics{1000, 500, 100, 50, 4096};
    std::optional<uint64_t> swap;
    std::optional<int> pressure;
    std::string brand;
    std::optional<std::vector<mac::BlockStorageStatistics>> disks =
        std::vector<mac::BlockStorageStatistics>{};
    std::optional<std::vector<mac::InterfaceCounters>> links = std::vector<mac::InterfaceCounters>{};
    std::optional<mac::VolumeCapacity> volume;
    uint64_t clock = 100'000'000'000'000;
};

TEST(PerformanceSampler, FirstSampleOnlyPrimesThenRatesFollowTheClock) {
    FakeMachine m;
    m.disks = std::vector<mac::BlockStorageStatistics>{{1000, 2000}};
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 100, 200}, {"lo0", 0, 0}};
    PerformanceSampler s(m);
    m.advance(1);
    auto first = s.sample();
    EXPECT_EQ(first.cpu, 0);
    EXPECT_EQ(first.diskRead + first.diskWrite + first.netIn + first.netOut, 0);
    EXPECT_EQ(s.history().size(), 1u);

    m.load = std::vector<mac::ProcessorTicks>{{30, 20, 150, 0}};  // 30 busy of 100 ticks
    m.disks = std::vector<mac::BlockStorageStatistics>{{3000, 2000}};
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 600, 400}, {"lo0", 999999, 999999}};
    m.advance(2);
    auto second = s.sample();
    EXPECT_DOUBLE_EQ(second.cpu, 30);
    EXPECT_DOUBLE_EQ(second.diskRead, 1000);
    EXPECT_DOUBLE_EQ(second.diskWrite, 0);
    EXPECT_DOUBLE_EQ(second.netIn, 250);
    EXPECT_DOUBLE_EQ(second.netOut, 100);
    EXPECT_EQ(second.memoryUsed, (1000 + 400 + 50) * 4096u);
}

TEST(PerformanceSampler, CountersThatWrapVanishOrFall) {
    FakeMachine m;
    PerformanceSampler s(m);
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 4294967000u, 10}, {"en1", 500, 500}};
    m.disks = std::vector<mac::BlockStorageStatistics>{{5000, 5000}};
    s.sample();
    // en0 wraps from 4294967000 to 100: 296 bytes to the wrap and 100 after it; en1 vanishes and
    // a new interface appears: neither adds anything, and the falling sum is not read as a wrap.
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 100, 10}, {"en2", 7, 7}};
    m.disks = std::vector<mac::BlockStorageStatistics>{{1000, 6000}};
    m.advance(1);
    auto wrapped = s.sample();
    EXPECT_DOUBLE_EQ(wrapped.netIn, 396);
    EXPECT_DOUBLE_EQ(wrapped.netOut, 0);
    EXPECT_DOUBLE_EQ(wrapped.diskRead, 0);  // a falling disk total gives no rate
    EXPECT_DOUBLE_EQ(wrapped.diskWrite, 1000);
    EXPECT_EQ(PerformanceSampler::counterDelta(4294967295u, 0), 1u);

    // A failed reading keeps the last totals: the next one compares with them over one step.
    m.links.reset();
    m.advance(1);
    EXPECT_EQ(s.sample().netIn, 0);
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 1100, 10}};
    m.advance(1);
    EXPECT_DOUBLE_EQ(s.sample().netIn, 1000);
}

// One interface read twice a second apart: what its received bytes add to the rate. A fall is a
// wrap only for a 32-bit counter near its top; an interface deleted and made again under the
// same name starts from zero, and that fall adds nothing (never the 4.29 GB of a false wrap).
TEST(PerformanceSampler, EachCounterFallIsAWrapOnlyWhenItCanBeOne) {
    constexpr uint64_t top32 = 4294967295u;
    struct Case {
        const char* what;
        std::optional<uint64_t> before, after;  // none: the interface is not listed
        double rate;
    };
    const Case cases[] = {
        {"growth", 1000, 1500, 500},
        {"64-bit growth past 2^32", top32 - 100, top32 + 400, 500},
        {"32-bit wrap", top32 - 99, 400, 500},
        {"wrap from the very top", top32, 0, 1},
        {"reset to zero", 5000, 0, 0},
        {"made anew and counting", 123456789, 1000, 0},
        {"reset of a 64-bit counter", 10'000'000'000, 300, 0},
        {"fall from just below half the range", top32 / 2, 100, 0},
        {"vanished", 1000, std::nullopt, 0},
        {"appeared", std::nullopt, 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto links = [](std::optional<uint64_t> bytes) {
            std::vector<mac::InterfaceCounters> out{{"en0", 0, 0}};
            if (bytes)
                out.push_back({"en1", *bytes, 0});
            return out;
        };
        FakeMachine m;
        PerformanceSampler s(m);
        m.links = links(c.before);
        s.sample();
        m.links = links(c.after);
        m.advance(1);
        EXPECT_DOUBLE_EQ(s.sample().netIn, c.rate);
    }
}

TEST(PerformanceSampler, ShortAndBackwardStepsGiveSaneRates) {
    FakeMachine m;
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 0, 0}};
    PerformanceSampler s(m);
    s.sample();
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 1000, 0}};
    m.advance(0.01);
    EXPECT_DOUBLE_EQ(s.sample().netIn, 10000);  // divided by 0.1 s, not 0.01 s
    // A clock that went back an hour is taken as the shortest step, never a negative one.
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 2000, 0}};
    m.clock -= 3600ull * 1'000'000'000;
    EXPECT_DOUBLE_EQ(s.sample().netIn, 10000);
    m.advance(1);
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 2500, 0}};
    EXPECT_DOUBLE_EQ(s.sample().netIn, 500);
}

TEST(PerformanceSampler, CpuRepeatsWhenNoTickPassedAndFailsToZero) {
    FakeMachine m;
    PerformanceSampler s(m);
    s.sample();
    m.load = std::vector<mac::ProcessorTicks>{{20, 10, 90, 0}, {0, 0, 0, 0}};
    EXPECT_DOUBLE_EQ(s.sample().cpu, 50);  // 20 of 40 ticks
    EXPECT_DOUBLE_EQ(s.sample().cpu, 50);  // no tick since: the last figure again
    m.load.reset();
    EXPECT_EQ(s.sample().cpu, 0);
    m.load = std::vector<mac::ProcessorTicks>{{5, 0, 0, 0}};  // went back: repeats the last entry
    EXPECT_EQ(s.sample().cpu, 0);
}

TEST(PerformanceSampler, HistoryKeepsTheLastSixtyAndClearingKeepsTheReadings) {
    FakeMachine m;
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 0, 0}};
    PerformanceSampler s(m);
    for (int i = 0; i < 61; ++i) {
        m.links = std::vector<mac::InterfaceCounters>{{"en0", static_cast<uint32_t>(i * 100), 0}};
        m.advance(1);
        s.sample();
    }
    ASSERT_EQ(s.history().size(), 60u);
    EXPECT_DOUBLE_EQ(s.history().front().netIn, 100);  // the second sample taken
    s.clearHistory();
    EXPECT_TRUE(s.history().empty());
    m.links = std::vector<mac::InterfaceCounters>{{"en0", 6300, 0}};
    m.advance(1);
    s.sample();
    ASSERT_EQ(s.history().size(), 1u);
    EXPECT_DOUBLE_EQ(s.history().front().netIn, 300);
}

TEST(PerformanceSampler, ReadingsOnDemand) {
    FakeMachine m;
    PerformanceSampler s(m);
    EXPECT_EQ(s.cpuName(), "Processor");
    m.brand = "Test CPU @ 3 GHz";
    EXPECT_EQ(s.cpuName(), "Test CPU @ 3 GHz");
    EXPECT_EQ(s.memoryPressure(), 1);
    m.pressure = 4;
    EXPECT_EQ(s.memoryPressure(), 4);
    EXPECT_EQ(s.swapUsed(), 0u);
    EXPECT_EQ(s.compressedMemory(), 50u * 4096);
    // Purgeable pages above the internal ones count as no application memory; never above the
    // machine's memory.
    m.vm = mac::VMStatistics{10, 5, 50, 0, 4096};
    EXPECT_EQ(s.memoryUsed(), 10u * 4096);
    m.vm = mac::VMStatistics{1ull << 40, 0, 0, 0, 4096};
    EXPECT_EQ(s.memoryUsed(), s.totalMemory());
    m.vm.reset();
    EXPECT_EQ(s.memoryUsed(), 0u);
    EXPECT_EQ(s.diskBytes()->first, 0u);  // no drive is (0, 0), not nothing
    m.disks.reset();
    EXPECT_FALSE(s.diskBytes());
    EXPECT_FALSE(s.freeDiskSpace());
    m.volume = mac::VolumeCapacity{100, 500};
    EXPECT_EQ(s.freeDiskSpace(), 100);
    EXPECT_EQ(s.totalDiskSpace(), 500);
}

TEST(PerformanceSampler, ThisMachine) {
    PerformanceSampler s(mac::MachineStatistics::system());
    s.sample();
    auto second = s.sample();
    EXPECT_GE(second.cpu, 0);
    EXPECT_LE(second.cpu, 100);
    EXPECT_GT(second.memoryUsed, 0u);
    EXPECT_LT(second.memoryUsed, s.totalMemory());
    EXPECT_TRUE(s.diskBytes());
    EXPECT_TRUE(s.networkBytes());
    EXPECT_GT(s.cores(), 0);
    EXPECT_NE(s.cpuName(), "");
    EXPECT_GT(s.totalDiskSpace().value_or(0), 0);
}

}  // namespace
}  // namespace cv::test
