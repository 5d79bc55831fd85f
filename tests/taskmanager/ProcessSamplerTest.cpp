// The process sampler on this machine's real processes and the simulated Mac's applications.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "main/taskmanager/ProcessSampler.h"
#include "platform/MachineStatistics.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/taskmanager/Children.h"

namespace cv::test {
namespace {

const ProcessGroup* withPid(const std::vector<ProcessGroup>& groups, int32_t pid) {
    for (const auto& g : groups)
        if (std::find(g.pids.begin(), g.pids.end(), pid) != g.pids.end())
            return &g;
    return nullptr;
}

const ProcessGroup* withKey(const std::vector<ProcessGroup>& groups, const std::string& key) {
    for (const auto& g : groups)
        if (g.key == key)
            return &g;
    return nullptr;
}

// The processor time a process has had, in seconds, as the kernel counts it.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; user and system time are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

class ProcessSamplerTest : public ::testing::Test {
  protected:
    ProcessSamplerTest() { scene.addScreen(1440, 900); }

    double now() { return mac::mainLoop().now().sinceEpoch; }

    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    const mac::ProcessStatistics& stats = mac::ProcessStatistics::system();
    int cores = mac::MachineStatistics::system().activeProcessorCount();
    ProcessSampler sampler{stats, cores};
    Children children;
};

TEST_F(ProcessSamplerTest, SharesOfTheWholeMachineAndMemory) {
    const pid_t spinner = children.spinning();
    const pid_t holder = children.holding(64u << 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double spunBefore = cpuSeconds(spinner);
    const auto before = std::chrono::steady_clock::now();
    auto first = sampler.sample(now());
    ASSERT_NE(withPid(first, spinner), nullptr);
    EXPECT_EQ(withPid(first, spinner)->cpu, 0);  // the first pass has nothing to compare with
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto second = sampler.sample(now());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const double spun = cpuSeconds(spinner) - spunBefore;
    const ProcessGroup* spin = withPid(second, spinner);
    ASSERT_NE(spin, nullptr);
    // At most one busy processor of `cores`. On a busy machine the spinner gets less than a
    // whole processor, so the group's share is compared with what the kernel says the spinner
    // had (the group also holds this program and the holder, busy touching its memory).
    const double spinnerShare = 100.0 * spun / seconds / cores;
    EXPECT_GT(spin->cpu, spinnerShare * 0.6);
    EXPECT_GT(spin->cpu, 0);
    // The group holds this program too, whose other threads may be busy: at most the machine.
    EXPECT_LE(spin->cpu, 100.0);
    // The spinner is a fork of this test program, so it shares this group; the holder too.
    // The holder touches its memory at its own pace on a busy machine.
    uint64_t held = 0;
    for (int i = 0; i < 100 && held < (64u << 20); ++i) {
        const auto groups = sampler.sample(now());
        if (const ProcessGroup* hold = withPid(groups, holder))
            held = hold->memory;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(held, 64u << 20);
}

TEST_F(ProcessSamplerTest, SameNameOutsideBundlesIsOneGroupAndOtherUsersAreLeftOut) {
    const pid_t a = children.sleeping();
    const pid_t b = children.sleeping();
    const pid_t other = children.asOtherUser();
    // The children exec and change user on their own; a loaded machine can take a while.
    std::vector<ProcessGroup> groups;
    for (int i = 0; i < 200; ++i) {
        groups = sampler.sample(now());
        const ProcessGroup* both = withKey(groups, "proc:" + children.sleepName());
        if (both && both->pids.size() == 2 && !withPid(groups, other))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const ProcessGroup* sleep = withKey(groups, "proc:" + children.sleepName());
    ASSERT_NE(sleep, nullptr);
    EXPECT_EQ(sleep->name, children.sleepName());
    EXPECT_EQ(sleep->pids.size(), 2u);
    EXPECT_FALSE(sleep->isApp);
    EXPECT_EQ(sleep->icon, nullptr);
    EXPECT_NE(std::find(sleep->pids.begin(), sleep->pids.end(), a), sleep->pids.end());
    EXPECT_NE(std::find(sleep->pids.begin(), sleep->pids.end(), b), sleep->pids.end());
    EXPECT_EQ(withPid(groups, other), nullptr);
    for (const auto& g : groups)
        EXPECT_EQ(g.pids.size(), g.startTimes.size());
}

// A process seen in one sample and read again in the next: when it has run another program or
// changed user in between, the next samples show the new program, or leave it out.
TEST_F(ProcessSamplerTest, AProcessThatChangesBetweenSamplesIsShownAsItIsNow) {
    const std::string& name = children.sleepName();
    const std::string program = children.sleepPath();
    const pid_t runsSleep = children.waitingToGo([&program] {
        const char* argv[] = {program.c_str(), "60", nullptr};
        ::execv(program.c_str(), const_cast<char**>(argv));
    });
    const pid_t changesUser =
        children.waitingToGo([] { [[maybe_unused]] const int changed = ::setuid(65534); });
    ASSERT_GT(runsSleep, 0);
    ASSERT_GT(changesUser, 0);
    auto first = sampler.sample(now());
    const ProcessGroup* before = withPid(first, runsSleep);
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before->key, "proc:" + name);
    ASSERT_NE(withPid(first, changesUser), nullptr);

    children.go(runsSleep);
    children.go(changesUser);
    std::vector<ProcessGroup> groups;
    for (int i = 0; i < 200; ++i) {
        groups = sampler.sample(now());
        const ProcessGroup* ran = withPid(groups, runsSleep);
        if (ran && ran->key == "proc:" + name && !withPid(groups, changesUser))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const ProcessGroup* ran = withPid(groups, runsSleep);
    ASSERT_NE(ran, nullptr);
    EXPECT_EQ(ran->key, "proc:" + name) << "the program it runs now";
    EXPECT_EQ(ran->name, name);
    EXPECT_EQ(withPid(groups, changesUser), nullptr) << "it runs as another user now";
}

TEST_F(ProcessSamplerTest, SimulatedApplicationsAndOurOwnBundle) {
    ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
    scene.settle();
    auto* textEdit = dynamic_cast<mac::sim::TextEdit*>(mac::sim::Desktop::shared().app(
        mac::RunningApplication::withBundleIdentifier("com.apple.TextEdit").front().processIdentifier()));
    ASSERT_NE(textEdit, nullptr);
    textEdit->newDocument();
    textEdit->newDocument();
    scene.settle();
    auto groups = sampler.sample(now());
    const ProcessGroup* te = withKey(groups, "/System/Applications/TextEdit.app");
    ASSERT_NE(te, nullptr);
    EXPECT_TRUE(te->isApp);
    EXPECT_EQ(te->name, "TextEdit");
    EXPECT_EQ(te->mainPID, textEdit->pid());
    EXPECT_GT(te->mainPID, 1 << 22);  // no real process can hold the pid
    EXPECT_EQ(te->windows, static_cast<int>(textEdit->windows().size()));
    EXPECT_GE(te->windows, 2);
    EXPECT_GT(te->memory, 0u);
    ASSERT_NE(te->icon, nullptr);

    // This process is Corvalen, in its bundle: not a regular application, named by the bundle.
    const ProcessGroup* own = withPid(groups, getpid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->key, home.home().appBundle().string());
    EXPECT_EQ(own->name, "Corvalen");
    EXPECT_FALSE(own->isApp);
    EXPECT_NE(own->icon, nullptr);
    EXPECT_GT(own->memory, 0u);
}

TEST_F(ProcessSamplerTest, HungApplicationIsFlaggedAfterTwoCyclesAndClearedByOneAnswer) {
    auto& app = scene.launch("com.example.Stuck", "Stuck");
    mac::sim::Desktop::shared().workspace().install(
        {"com.example.Stuck", "Stuck", "/Applications/Stuck.app", 0x884422, nullptr});
    app.answerDelay = 30;
    auto cycle = [&](double at) {
        auto groups = sampler.sample(at);
        // The cycle's probe answers on the main thread once its time-out has passed.
        EXPECT_TRUE(mac::mainLoop().runUntil([&] { return !sampler.isProbing(); }, 10));
        return groups;
    };
    auto flagged = [&](const std::vector<ProcessGroup>& groups) {
        const ProcessGroup* g = withPid(groups, app.pid());
        return g && g->notResponding;
    };
    const double t = now();
    cycle(t);
    EXPECT_FALSE(flagged(cycle(t + 1)));  // too soon for a second cycle
    EXPECT_FALSE(flagged(cycle(t + 4)));  // one unanswered cycle is not enough
    EXPECT_TRUE(flagged(cycle(t + 8)));
    app.answerDelay = 0;
    cycle(t + 12);
    EXPECT_FALSE(flagged(cycle(t + 12.5)));
}

// Processes of a test's own making: CPU time, threads and state per pid, and the uptime clock.
class FakeProcesses : public mac::ProcessStatistics {
  public:
    struct Process {
        uint64_t cpu = 0;  // nanoseconds
        uint32_t threads = 1;
    };
    std::vector<int32_t> listAllPids() const override {
        std::vector<int32_t> out;
        for (const auto& [pid, p] : processes)
            out.push_back(pid);
        return out;
    }
    std::optional<mac::ProcessBsdInfo> bsdInfo(int32_t pid) const override {
        if (!processes.count(pid))
            return std::nullopt;
        return mac::ProcessBsdInfo{currentUid(), "p" + std::to_string(pid), uint64_t(pid), false};
    }
    std::optional<mac::ProcessResourceUsage> resourceUsage(int32_t pid) const override {
        auto it = processes.find(pid);
        if (it == processes.end())
            return std::nullopt;
        return mac::ProcessResourceUsage{it->second.cpu, 0, 1 << 20, it->second.threads};
    }
    std::optional<std::string> executablePath(int32_t pid) const override {
        return "/usr/libexec/p" + std::to_string(pid);
    }
    mac::Timebase timebase() const override { return {1, 1}; }
    uint32_t currentUid() const override { return 4242; }
    uint64_t uptimeNanoseconds() const override { return clock; }
    bool sendSignal(int32_t, uint64_t, int) const override { return false; }

    std::map<int32_t, Process> processes;
    uint64_t clock = 1'000'000'000'000;
};

// CPU shares over steps of the sampler's making. The kernel counts processor time in ticks, so a
// short step can show more time than passed: a share is measured over at least the minimum step,
// is never above one processor per thread, and all of them together never above the machine.
TEST_F(ProcessSamplerTest, CpuSharesHoldOverShortStepsAndStayWithinTheMachine) {
    struct Step {
        double seconds;
        std::map<int32_t, FakeProcesses::Process> added;  // CPU seconds as nanoseconds, threads
    };
    struct Case {
        const char* what;
        int cores;
        std::vector<Step> steps;
        std::map<int32_t, double> shares;  // after the last step
    };
    constexpr uint64_t ms = 1'000'000;
    const Case cases[] = {
        {"a full step", 8, {{1, {{11, {500 * ms, 1}}}}}, {{11, 6.25}}},
        {"36 ms after a full step: that step's shares stand",
         8,
         {{1, {{11, {1000 * ms, 1}}}}, {0.036, {{11, {40 * ms, 1}}}}},
         {{11, 12.5}}},
        {"and once the minimum step has passed, over all of it",
         8,
         {{1, {{11, {1000 * ms, 1}}}}, {0.036, {{11, {40 * ms, 1}}}}, {0.084, {{11, {50 * ms, 1}}}}},
         {{11, 9.375}}},
        {"a tick more than the step: one processor per thread at most",
         8,
         {{1, {{11, {0, 1}}, {12, {0, 2}}}}, {0.1, {{11, {110 * ms, 1}}, {12, {210 * ms, 2}}}}},
         {{11, 12.5}, {12, 25}}},
        {"together never more than the machine",
         2,
         {{1, {{11, {0, 4}}, {12, {0, 4}}}}, {0.1, {{11, {150 * ms, 4}}, {12, {150 * ms, 4}}}}},
         {{11, 50}, {12, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcesses fake;
        for (const Step& step : c.steps)
            for (const auto& [pid, p] : step.added)
                fake.processes[pid].threads = p.threads;
        ProcessSampler s(fake, c.cores);
        s.sample(now());
        std::vector<ProcessGroup> groups;
        for (const Step& step : c.steps) {
            fake.clock += uint64_t(step.seconds * 1e9);
            for (const auto& [pid, p] : step.added) {
                fake.processes[pid].cpu += p.cpu;
                fake.processes[pid].threads = p.threads;
            }
            groups = s.sample(now());
        }
        double total = 0;
        for (const auto& [pid, share] : c.shares) {
            const ProcessGroup* g = withPid(groups, pid);
            ASSERT_NE(g, nullptr);
            EXPECT_NEAR(g->cpu, share, 1e-9) << "pid " << pid;
            total += g->cpu;
        }
        EXPECT_LE(total, 100 + 1e-9);
    }
}

// Processes of which some are read on the main thread only; it notes where each list is asked for.
class SplitFakeProcesses : public FakeProcesses {
  public:
    std::vector<int32_t> mainThreadPids() const override {
        mainListedOn = std::this_thread::get_id();
        return {90};
    }
    std::vector<int32_t> otherPids() const override {
        otherListedOn = std::this_thread::get_id();
        return {11, 12};
    }
    mutable std::thread::id mainListedOn;
    mutable std::thread::id otherListedOn;
};

// The processes are read and grouped on the sampler's queue; the main thread reads only what
// must be read there, and the finished groups come back through its run loop, or not at all once
// the sampler is gone.
TEST_F(ProcessSamplerTest, AnAsyncPassReadsOffTheMainThreadAndHandsBackTheGroups) {
    SplitFakeProcesses fake;
    fake.processes = {{11, {}}, {12, {}}, {90, {}}};
    const std::thread::id mainThread = std::this_thread::get_id();
    ProcessSampler sampler(fake, 4);
    std::optional<std::vector<ProcessGroup>> handed;
    std::thread::id handedOn;
    sampler.sampleAsync(now(), [&](std::vector<ProcessGroup> groups) {
        handed = std::move(groups);
        handedOn = std::this_thread::get_id();
    });
    EXPECT_FALSE(handed.has_value()) << "nothing comes back before the run loop turns";
    ASSERT_TRUE(mac::mainLoop().runUntil([&] { return handed.has_value(); }, 30));
    EXPECT_EQ(handedOn, mainThread);
    EXPECT_EQ(fake.mainListedOn, mainThread);
    EXPECT_NE(fake.otherListedOn, mainThread);
    for (int32_t pid : {11, 12, 90})
        EXPECT_NE(withPid(*handed, pid), nullptr) << "pid " << pid;

    bool calledAfterGone = false;
    {
        ProcessSampler gone(fake, 4);
        gone.sampleAsync(now(), [&](std::vector<ProcessGroup>) { calledAfterGone = true; });
    }
    mac::mainLoop().runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(calledAfterGone);
}

TEST(ProcessSamplerUntrusted, NothingIsProbedWithoutAccessibility) {
    mac::sim::Scene scene(mac::sim::Scene::Options{.accessibilityTrusted = false});
    scene.addScreen(1440, 900);
    mac::sim::TemporaryHome home;
    ProcessSampler sampler(mac::ProcessStatistics::system(), 4);
    auto& app = scene.launch("com.example.Stuck", "Stuck");
    app.answerDelay = 30;
    for (int i = 0; i < 4; ++i) {
        sampler.sample(mac::mainLoop().now().sinceEpoch + i * 4);
        mac::mainLoop().runUntil([] { return false; }, 0.2);
    }
    EXPECT_TRUE(sampler.notResponding().empty());
}

}  // namespace
}  // namespace cv::test
