#include "platform/ProcessStatistics.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/Bundle.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/ProcStat.h"
#include "platform/sim/SimWorkspace.h"

namespace mac {

namespace {

using sim::Desktop;
using sim::parseStat;
using sim::ProcStat;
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

std::optional<ProcStat> readStat(int32_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    return parseStat(readSmall(path));
}

// Reads a /proc file held open from its start again; empty when the process is gone.
std::string readHeld(int fd) {
    char buffer[1024];
    ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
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
        for (auto& [pid, h] : held_)
            closeHeld(h);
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
        dropHeldOutside(pids);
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
        std::lock_guard hold(heldLock_);
        if (auto h = held_.find(pid); h != held_.end()) {
            if (auto r = heldRecord(pid, uid, h->second))
                return r;
            closeHeld(h->second);
            held_.erase(h);
        }
        return freshRecord(pid, uid);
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

    // The simulated applications run inside this process: their descriptors are listed with
    // its own, and they have none of their own to list.
    std::vector<std::string> openPaths(int32_t pid) const override {
        std::vector<std::string> paths;
        if (pid <= 0 || simulatedApp(pid))
            return paths;
        char folder[48];
        std::snprintf(folder, sizeof folder, "/proc/%d/fd", pid);
        DIR* dir = ::opendir(folder);
        if (!dir)
            return paths;
        const int dirFd = ::dirfd(dir);
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirFd)
                continue;
            // Sockets, pipes and the like name no path.
            if (auto target = linkTarget(dirFd, e->d_name); target && target->starts_with('/'))
                paths.push_back(std::move(*target));
        }
        ::closedir(dir);
        return paths;
    }

  private:
    // A process's stat and statm files held open between samples, so that a sample reads each
    // again from its start instead of looking up, opening and closing it: each call to the
    // kernel costs more than the little it returns. The files stay bound to the process that
    // was opened, so a reused pid reads nothing and is opened afresh.
    struct Held {
        int stat = -1;
        int statm = -1;
        uint64_t startTime = 0;
        // The program the path was read for: its short name and where its code lies.
        std::string comm;
        uint64_t startcode = 0;
        uint64_t endcode = 0;
        std::optional<std::string> path;
    };

    static void closeHeld(Held& h) {
        if (h.stat >= 0)
            ::close(h.stat);
        if (h.statm >= 0)
            ::close(h.statm);
        h.stat = h.statm = -1;
    }

    // How many processes may hold their files: two descriptors each, within this process's limit
    // and leaving 4,096 for everything else; none under a limit of 8,192 or less.
    static size_t heldLimit() {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 0;
        constexpr rlim_t kept = 4096, most = 16384;
        const rlim_t open = limit.rlim_cur == RLIM_INFINITY ? 2 * most + kept : limit.rlim_cur;
        return open > 2 * kept ? static_cast<size_t>(std::min<rlim_t>((open - kept) / 2, most)) : 0;
    }

    ProcessRecord recordFrom(int32_t pid, uid_t owner, const ProcStat& s, const std::string& statm) const {
        ProcessRecord r;
        r.info = {owner, s.comm.substr(0, 32), s.starttime, s.state == 'Z'};
        const uint64_t nsPerTick = nanosecondsPerTick();
        r.usage.userTime = s.utime * nsPerTick;
        r.usage.systemTime = s.stime * nsPerTick;
        r.usage.threadCount = static_cast<uint32_t>(std::max<uint64_t>(1, s.threads));
        r.usage.physFootprint = footprintFrom(statm);
        return r;
    }

    // The record read through the files held for the process; nothing when it is gone, another
    // process holds the pid or it no longer runs as `uid`.
    std::optional<ProcessRecord> heldRecord(int32_t pid, uint32_t uid, Held& h) const {
        auto s = parseStat(readHeld(h.stat));
        if (!s || s->starttime != h.startTime)
            return std::nullopt;
        // The stat file's owner is the process's user while its memory may be read by it, and
        // root once it changed user: another owner, or root, is checked by the folder, whose
        // owner is always the process's user.
        struct stat st {};
        if (uid == 0 || ::fstat(h.stat, &st) != 0 || st.st_uid != uid) {
            char path[16];
            std::snprintf(path, sizeof path, "%d", pid);
            if (::fstatat(procFd_, path, &st, 0) != 0 || st.st_uid != uid)
                return std::nullopt;
        }
        ProcessRecord r = recordFrom(pid, st.st_uid, *s, readHeld(h.statm));
        if (pid == ownPid_)
            return ownRecord(std::move(r), pid);
        if (s->comm != h.comm || s->startcode != h.startcode || s->endcode != h.endcode) {
            char path[32];
            std::snprintf(path, sizeof path, "%d/exe", pid);
            h.path = linkTarget(procFd_, path);
            h.comm = s->comm;
            h.startcode = s->startcode;
            h.endcode = s->endcode;
        }
        r.path = h.path;
        return r;
    }

    // The record read by opening the process's files; they are kept open for the next sample
    // while there is room.
    std::optional<ProcessRecord> freshRecord(int32_t pid, uint32_t uid) const {
        // The folder's owner is the process's user (its files' owner is not, once the process has
        // changed user).
        char path[48];
        std::snprintf(path, sizeof path, "%d", pid);
        struct stat st {};
        if (::fstatat(procFd_, path, &st, 0) != 0 || st.st_uid != uid)
            return std::nullopt;
        const uid_t owner = st.st_uid;
        Held h;
        std::snprintf(path, sizeof path, "%d/stat", pid);
        h.stat = ::openat(procFd_, path, O_RDONLY | O_CLOEXEC);
        std::snprintf(path, sizeof path, "%d/statm", pid);
        h.statm = h.stat >= 0 ? ::openat(procFd_, path, O_RDONLY | O_CLOEXEC) : -1;
        auto s = h.statm >= 0 ? parseStat(readHeld(h.stat)) : std::nullopt;
        // Kernel threads are no one's processes.
        if (!s || (s->flags & kthreadFlag)) {
            closeHeld(h);
            return std::nullopt;
        }
        ProcessRecord r = recordFrom(pid, owner, *s, readHeld(h.statm));
        if (pid == ownPid_) {
            closeHeld(h);
            return ownRecord(std::move(r), pid);
        }
        std::snprintf(path, sizeof path, "%d/exe", pid);
        r.path = linkTarget(procFd_, path);
        if (held_.size() < heldLimit_) {
            h.startTime = s->starttime;
            h.comm = s->comm;
            h.startcode = s->startcode;
            h.endcode = s->endcode;
            h.path = r.path;
            held_.emplace(pid, std::move(h));
        } else {
            closeHeld(h);
        }
        return r;
    }

    // This process as its bundle names it.
    ProcessRecord ownRecord(ProcessRecord r, int32_t pid) const {
        if (auto exe = Bundle::main().executablePath()) {
            r.info.name = exe->filename().string().substr(0, 32);
            r.path = exe->string();
        } else {
            char path[32];
            std::snprintf(path, sizeof path, "%d/exe", pid);
            r.path = linkTarget(procFd_, path);
        }
        return r;
    }

    // Lets go of the files of processes that are no longer listed.
    void dropHeldOutside(std::vector<int32_t> listed) const {
        std::sort(listed.begin(), listed.end());
        std::lock_guard hold(heldLock_);
        for (auto h = held_.begin(); h != held_.end();) {
            if (std::binary_search(listed.begin(), listed.end(), h->first)) {
                ++h;
                continue;
            }
            closeHeld(h->second);
            h = held_.erase(h);
        }
    }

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
    mutable std::mutex heldLock_;
    mutable std::unordered_map<int32_t, Held> held_;
    const size_t heldLimit_ = heldLimit();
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
