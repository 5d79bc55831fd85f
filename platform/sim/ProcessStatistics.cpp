#include "platform/ProcessStatistics.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "platform/Bundle.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimWorkspace.h"

namespace mac {

namespace {

using sim::Desktop;
using sim::SimApp;

constexpr uint64_t kthreadFlag = 0x00200000;  // PF_KTHREAD

uint64_t monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Reads a small file of /proc whole; empty when it cannot be read.
std::string readSmall(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The fields of /proc/<pid>/stat that the statistics use.
struct ProcStat {
    std::string comm;
    char state = 0;
    uint64_t flags = 0;
    uint64_t utime = 0;
    uint64_t stime = 0;
    uint64_t threads = 1;
    uint64_t starttime = 0;
};

std::optional<ProcStat> parseStat(const std::string& text) {
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcStat s;
    s.comm = text.substr(open + 1, close - open - 1);
    // Fields after the name, counted from 3 (the state).
    const char* p = text.c_str() + close + 1;
    while (*p == ' ')
        ++p;
    s.state = *p;
    int field = 2;
    while (*p && field < 22) {
        while (*p == ' ')
            ++p;
        ++field;
        char* end = nullptr;
        unsigned long long v = std::strtoull(p, &end, 10);
        if (field == 9)
            s.flags = v;
        else if (field == 14)
            s.utime = v;
        else if (field == 15)
            s.stime = v;
        else if (field == 20)
            s.threads = v;
        else if (field == 22)
            s.starttime = v;
        while (*p && *p != ' ')
            ++p;
    }
    if (field < 22)
        return std::nullopt;
    return s;
}

std::optional<ProcStat> readStat(int32_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    return parseStat(readSmall(path));
}

// Reads a small file below /proc through the directory's handle; empty when it cannot be read.
std::string readSmallAt(int directory, const char* path) {
    int fd = ::openat(directory, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Resident anonymous bytes from the text of /proc/<pid>/statm.
uint64_t footprintFrom(const std::string& statm) {
    static const uint64_t pageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    unsigned long long size = 0, resident = 0, shared = 0;
    if (std::sscanf(statm.c_str(), "%llu %llu %llu", &size, &resident, &shared) == 3 && resident >= shared)
        return (resident - shared) * pageSize;  // the anonymous resident pages
    return 0;
}

uint64_t nanosecondsPerTick() {
    static const uint64_t ticksPerSecond = static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));
    return 1'000'000'000ull / (ticksPerSecond ? ticksPerSecond : 100);
}

// An executable link's target without the kernel's " (deleted)" mark.
std::optional<std::string> linkTarget(int directory, const char* path) {
    char target[4096];
    ssize_t n = ::readlinkat(directory, path, target, sizeof target - 1);
    if (n <= 0)
        return std::nullopt;
    std::string out(target, static_cast<size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (out.ends_with(deleted))
        out.resize(out.size() - deleted.size());
    return out;
}

// The simulated applications appear as processes inside their bundles, with modelled figures:
// a small steady CPU rate and a footprint that grows with their windows. Their pids lie above
// the kernel's largest pid_max, so no real process can hold one.
class SystemProcessStatistics final : public ProcessStatistics {
  public:
    SystemProcessStatistics()
        : ownPid_(static_cast<int32_t>(::getpid())),
          procFd_(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~SystemProcessStatistics() override {
        if (procFd_ >= 0)
            ::close(procFd_);
    }
    SystemProcessStatistics(const SystemProcessStatistics&) = delete;
    SystemProcessStatistics& operator=(const SystemProcessStatistics&) = delete;

    std::vector<int32_t> listAllPids() const override {
        std::vector<int32_t> pids = otherPids();
        for (SimApp* app : simulated())
            pids.push_back(app->pid());
        return pids;
    }

    std::vector<int32_t> mainThreadPids() const override {
        std::vector<int32_t> pids;
        for (SimApp* app : simulated())
            pids.push_back(app->pid());
        return pids;
    }

    std::vector<int32_t> otherPids() const override {
        std::vector<int32_t> pids;
        if (DIR* dir = ::opendir("/proc")) {
            while (dirent* e = ::readdir(dir)) {
                char* end = nullptr;
                long v = std::strtol(e->d_name, &end, 10);
                if (end != e->d_name && *end == '\0' && v > 0)
                    pids.push_back(static_cast<int32_t>(v));
            }
            ::closedir(dir);
        }
        return pids;
    }

    std::optional<ProcessBsdInfo> bsdInfo(int32_t pid) const override {
        if (SimApp* app = simulatedApp(pid))
            return ProcessBsdInfo{static_cast<uint32_t>(::getuid()), app->name().substr(0, 32),
                                  launched(pid)};
        char path[48];
        std::snprintf(path, sizeof path, "/proc/%d", pid);
        struct stat st {};
        if (::stat(path, &st) != 0)
            return std::nullopt;
        auto s = readStat(pid);
        // Kernel threads are no one's processes.
        if (!s || (s->flags & kthreadFlag))
            return std::nullopt;
        std::string name = s->comm;
        if (pid == ::getpid())
            if (auto exe = Bundle::main().executablePath())
                name = exe->filename().string();
        return ProcessBsdInfo{st.st_uid, name.substr(0, 32), s->starttime, s->state == 'Z'};
    }

    std::optional<ProcessResourceUsage> resourceUsage(int32_t pid) const override {
        if (SimApp* app = simulatedApp(pid))
            return modelled(*app);
        auto s = readStat(pid);
        if (!s)
            return std::nullopt;
        const uint64_t nsPerTick = nanosecondsPerTick();
        ProcessResourceUsage usage;
        usage.userTime = s->utime * nsPerTick;
        usage.systemTime = s->stime * nsPerTick;
        usage.threadCount = static_cast<uint32_t>(std::max<uint64_t>(1, s->threads));
        char path[48];
        std::snprintf(path, sizeof path, "/proc/%d/statm", pid);
        usage.physFootprint = footprintFrom(readSmall(path));
        return usage;
    }

    std::optional<std::string> executablePath(int32_t pid) const override {
        if (SimApp* app = simulatedApp(pid))
            return bundleOf(*app) + "/Contents/MacOS/" + app->name();
        if (pid == ::getpid())
            if (auto exe = Bundle::main().executablePath())
                return exe->string();
        char path[48];
        std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
        return linkTarget(AT_FDCWD, path);
    }

    std::optional<ProcessRecord> record(int32_t pid, uint32_t uid) const override {
        if (pid >= Desktop::firstSimulatedPid)
            return ProcessStatistics::record(pid, uid);
        if (procFd_ < 0)
            return std::nullopt;
        // The folder's owner is the process's user (its files' owner is not, once the process has
        // changed user).
        char path[48];
        std::snprintf(path, sizeof path, "%d", pid);
        struct stat st {};
        if (::fstatat(procFd_, path, &st, 0) != 0 || st.st_uid != uid)
            return std::nullopt;
        const uid_t owner = st.st_uid;
        std::snprintf(path, sizeof path, "%d/stat", pid);
        auto s = parseStat(readSmallAt(procFd_, path));
        // Kernel threads are no one's processes.
        if (!s || (s->flags & kthreadFlag))
            return std::nullopt;
        ProcessRecord r;
        r.info = {owner, s->comm.substr(0, 32), s->starttime, s->state == 'Z'};
        const uint64_t nsPerTick = nanosecondsPerTick();
        r.usage.userTime = s->utime * nsPerTick;
        r.usage.systemTime = s->stime * nsPerTick;
        r.usage.threadCount = static_cast<uint32_t>(std::max<uint64_t>(1, s->threads));
        std::snprintf(path, sizeof path, "%d/statm", pid);
        r.usage.physFootprint = footprintFrom(readSmallAt(procFd_, path));
        if (pid == ownPid_) {
            if (auto exe = Bundle::main().executablePath()) {
                r.info.name = exe->filename().string().substr(0, 32);
                r.path = exe->string();
                return r;
            }
        }
        std::snprintf(path, sizeof path, "%d/exe", pid);
        r.path = linkTarget(procFd_, path);
        return r;
    }

    Timebase timebase() const override { return {1, 1}; }
    uint32_t currentUid() const override { return static_cast<uint32_t>(::getuid()); }
    uint64_t uptimeNanoseconds() const override { return monotonicNow(); }

    bool sendSignal(int32_t pid, uint64_t startTime, int signal) const override {
        if (pid <= 0)
            return false;
        if (SimApp* app = simulatedApp(pid)) {
            if (launched(pid) != startTime)
                return false;
            auto& workspace = app->desktop().workspace();
            if (signal == SIGKILL)
                return workspace.forceTerminate(pid);
            if (signal == SIGTERM)
                return workspace.terminate(pid);
            return false;
        }
        // The pidfd holds on to the process that had the pid when it was opened; its start time
        // read afterwards tells whether that is still the process that was listed.
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0)
            return false;
        auto s = readStat(pid);
        bool sent =
            s && s->starttime == startTime && ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
        ::close(fd);
        return sent;
    }

  private:
    static std::vector<SimApp*> simulated() {
        std::vector<SimApp*> out;
        Desktop& d = Desktop::shared();
        for (const auto& app : d.apps())
            if (app.get() != &d.hostApp())
                out.push_back(app.get());
        return out;
    }

    static SimApp* simulatedApp(int32_t pid) {
        if (pid == static_cast<int32_t>(::getpid()))
            return nullptr;
        return Desktop::shared().app(pid);
    }

    static std::string bundleOf(const SimApp& app) {
        if (auto path = app.desktop().workspace().describe(app).bundlePath())
            return *path;
        if (app.pid() == Desktop::dockPid)
            return "/System/Library/CoreServices/Dock.app";
        return "/Applications/" + app.name() + ".app";
    }

    // When the simulation first listed the application: its start time.
    uint64_t launched(int32_t pid) const {
        auto [it, added] = launchedAt_.try_emplace(pid, 0);
        if (added)
            it->second = monotonicNow();
        return it->second;
    }

    ProcessResourceUsage modelled(const SimApp& app) const {
        const size_t seed = std::hash<std::string>{}(app.bundleIdentifier() + app.name());
        const double share = 0.001 + static_cast<double>(seed % 13) * 0.001;  // of one core
        const double running = static_cast<double>(monotonicNow() - launched(app.pid()));
        const auto cpu = static_cast<uint64_t>(running * share);
        const uint64_t mb = 1024 * 1024;
        ProcessResourceUsage usage;
        usage.userTime = cpu * 3 / 4;
        usage.systemTime = cpu - usage.userTime;
        usage.physFootprint = (24 + (seed >> 8) % 64 + 18 * app.windows().size()) * mb;
        return usage;
    }

    mutable std::map<int32_t, uint64_t> launchedAt_;
    // This process's own pid, asked once, and the /proc folder every record is read through.
    const int32_t ownPid_;
    const int procFd_;
};

}  // namespace

const ProcessStatistics& ProcessStatistics::system() {
    static const SystemProcessStatistics statistics;
    return statistics;
}

}  // namespace mac
