/*
 * Starts a program with posix_spawn and either collects its output or lets it go. Both run() and
 * launch() use spawn(), which prepares arguments, environment and descriptors and returns this
 * side's pipe ends. run() hands these to wait(), one poll loop that feeds the input, drains both
 * outputs, watches the deadline and reaps the child, so that neither side stalls on a full pipe.
 * launch() uses no pipes and leaves the reaping to a thread, with launchedRunning counting the
 * children still to be reaped.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/Thread.h"
#include "platform/sim/LaunchedChildren.h"
#include "platform/sim/ToolPaths.h"

extern char** environ;

namespace mac {

namespace {

using SteadyClock = std::chrono::steady_clock;

// More than a pipe's buffer holds: what a child left in its pipe when it ended.
constexpr size_t kPipeHoldsAtMost = 1 << 20;

// A file descriptor closed when it goes out of scope.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    // The source is left with -1, so that exactly one object closes the descriptor.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
    bool open() {
        int fds[2];
        // Close-on-exec keeps these ends out of every program this process starts. The copies that
        // dup2 makes at the child's standard descriptors do not carry the flag, so those stay
        // open.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = Fd(fds[0]);
        write = Fd(fds[1]);
        return true;
    }
};

// This process's environment with the overrides applied.
std::vector<std::string> childEnvironment(
    const std::map<std::string, std::optional<std::string>>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string name(text.substr(0, text.find('=')));
        if (!overrides.contains(name))
            result.emplace_back(text);
    }
    // An override without a value removes the variable: the loop above skipped the inherited entry
    // and nothing is added here.
    for (const auto& [name, value] : overrides) {
        if (value)
            result.push_back(name + "=" + *value);
    }
    return result;
}

// Builds the null-terminated array that posix_spawn expects. The pointers refer into `texts`,
// which must outlive them and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// A started child with this side's ends of its pipes.
struct Spawned {
    pid_t pid = -1;
    Fd input, output, error;
};

std::optional<Spawned> spawn(const ChildProcess& child, bool detached) {
    const std::string executable = sim::resolvedExecutable(child.executable);
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), child.arguments.begin(), child.arguments.end());
    // The simulated Mac's shell finds the Mac's tools at their Mac paths.
    if (child.executable == "/bin/sh" && argv.size() >= 3 && argv[1] == "-c")
        argv[2] = sim::scriptForSimulatedShell(argv[2]);
    std::vector<std::string> envp = childEnvironment(child.environment);

    Pipe input, output, error;
    const bool feedInput = child.standardInput.has_value() && !detached;
    // Nobody reads a detached child's pipes, so capturing turns into discarding; otherwise the
    // child could block on a full pipe.
    const auto outputMode = [&](ChildOutput mode) {
        return detached && mode == ChildOutput::capture ? ChildOutput::discard : mode;
    };
    const ChildOutput outMode = outputMode(child.standardOutput);
    const ChildOutput errMode = outputMode(child.standardError);
    // If a later pipe cannot be opened, the destructors close the earlier ones.
    if ((feedInput && !input.open()) || (outMode == ChildOutput::capture && !output.open()) ||
        (errMode == ChildOutput::capture && !error.open()))
        return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feedInput)
        posix_spawn_file_actions_adddup2(&actions, input.read.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A mode that is neither capture nor discard adds no action, so the child shares this
    // process's stream.
    const auto route = [&](ChildOutput mode, Pipe& pipe, int target) {
        if (mode == ChildOutput::capture)
            posix_spawn_file_actions_adddup2(&actions, pipe.write.get(), target);
        else if (mode == ChildOutput::discard)
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    };
    route(outMode, output, STDOUT_FILENO);
    route(errMode, error, STDERR_FILENO);
    if (!child.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, child.workingDirectory.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals survive an exec, so the child is given an empty mask and default
    // handling whatever the calling thread has set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A session of its own takes the launched child away from this process's terminal and process
    // group.
    if (detached) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        // A group of its own, so that a time limit ends whatever the child started too.
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> argPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(envp);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and zero means success.
    const int failed = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argPointers.data(),
                                     envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return std::nullopt;

    Spawned spawned;
    spawned.pid = pid;
    // Only this side's ends are moved out. The child's ends close with the Pipe objects on return;
    // a write end kept open here would stop the reads from ever seeing the end of the stream.
    spawned.input = std::move(input.write);
    spawned.output = std::move(output.read);
    spawned.error = std::move(error.read);
    // drain() reads, and wait() writes, until the pipe would block. On blocking descriptors either
    // could hang past the time limit.
    for (const Fd* fd : {&spawned.input, &spawned.output, &spawned.error}) {
        if (fd->valid())
            ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
    }
    return spawned;
}

// One captured stream: its pipe and what has been kept of it.
struct Capture {
    Fd& fd;
    std::string& into;
    bool& cut;
};

// Reads what is available, at most `budget` bytes; keeps up to the cap and drops the rest.
// Closes the descriptor at the end of the stream.
void drain(Capture c, size_t budget = SIZE_MAX) {
    char buffer[16384];
    while (c.fd.valid() && budget > 0) {
        ssize_t n = ::read(c.fd.get(), buffer, std::min(sizeof buffer, budget));
        if (n > 0) {
            auto got = static_cast<size_t>(n);
            budget -= got;
            // With room for 10 bytes and 25 read, 10 are kept and the cut is marked. Later reads
            // find no room but still empty the pipe, so that the child can go on writing.
            size_t room =
                ChildProcess::maxCapturedBytes - std::min(c.into.size(), ChildProcess::maxCapturedBytes);
            c.into.append(buffer, std::min(got, room));
            if (got > room)
                c.cut = true;
        } else if (n == 0) {
            c.fd.reset();
        } else if (errno != EINTR) {
            // EAGAIN means the pipe is empty for now and stays open; another error closes it, so
            // that wait() does not keep polling it. EINTR just reads again.
            if (errno != EAGAIN)
                c.fd.reset();
            return;
        }
    }
}

void recordStatus(int status, ChildResult& result) {
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}

// Feeds the child, collects its output and waits for it, within the time limit.
void wait(Spawned& child, std::string_view input, std::optional<TimeInterval> limit, ChildResult& result) {
    // Writing to a child that has gone raises SIGPIPE; keep it from this thread and take any
    // that arose before putting the mask back.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool brokenPipe = false;

    // The descriptor becomes readable when the child ends, which wakes poll. If the call fails,
    // exitFd is invalid and the loop looks for the exit every 10 ms instead.
    Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
    std::optional<SteadyClock::time_point> deadline;
    // A limit of zero or less gives a deadline that has already come, so the first pass kills the
    // child. The steady clock keeps changes of the system time out of it.
    if (limit)
        deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                            std::chrono::duration<double>(*limit > 0 ? *limit : 0));
    // Without input the write end closes at once, so that a child reading its input sees the end
    // straight away.
    if (input.empty())
        child.input.reset();

    bool exited = false;
    int status = 0;
    // With 0 this blocks until the child ends; with WNOHANG it returns at once and leaves `exited`
    // false while the child runs.
    const auto reap = [&](int options) {
        pid_t r;
        do {
            r = ::waitpid(child.pid, &status, options);
        } while (r < 0 && errno == EINTR);
        if (r == child.pid)
            exited = true;
    };

    Capture output{child.output, result.standardOutput, result.standardOutputCut};
    Capture error{child.error, result.standardError, result.standardErrorCut};
    while (!exited || child.output.valid() || child.error.valid()) {
        if (exited) {
            // The child is gone: take what its pipes hold and stop, even if something it
            // started still holds them and keeps writing.
            drain(output, kPipeHoldsAtMost);
            drain(error, kPipeHoldsAtMost);
            break;
        }
        pollfd fds[4];
        int count = 0;
        // Closed descriptors are left out, since a closed stream has nothing left to wait for. The
        // four calls below match the size of the array.
        const auto watch = [&](const Fd& fd, short events) {
            if (fd.valid())
                fds[count++] = pollfd{fd.get(), events, 0};
        };
        watch(child.output, POLLIN);
        watch(child.error, POLLIN);
        watch(child.input, POLLOUT);
        watch(exitFd, POLLIN);

        int timeout = exitFd.valid() ? -1 : 10;
        if (deadline) {
            // Rounding up turns 0.4 ms left into 1, so the limit does not strike early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
            // The negative id signals the whole group, whose id is the child's own because spawn()
            // asked for group 0. Output captured so far is kept, and reap(0) then waits for the
            // killed child.
            if (left <= 0) {
                ::kill(-child.pid, SIGKILL);
                result.timedOut = true;
                reap(0);
                break;
            }
            timeout = timeout < 0 ? static_cast<int>(left) : std::min<int>(timeout, static_cast<int>(left));
        }
        if (::poll(fds, static_cast<nfds_t>(count), timeout) < 0 && errno != EINTR)
            break;

        drain(output);
        drain(error);
        // Writes until the input is used up or the pipe is full, then goes back to poll. EPIPE
        // means that the child no longer reads: the rest of the input is dropped, but its output
        // is still collected.
        while (child.input.valid() && !input.empty()) {
            ssize_t n = ::write(child.input.get(), input.data(), std::min<size_t>(input.size(), 65536));
            if (n > 0) {
                input.remove_prefix(static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0 && errno == EPIPE) {
                    brokenPipe = true;
                    child.input.reset();
                }
                break;
            }
        }
        // Closing after the last byte tells the child that its input is complete; a child that
        // reads to the end would otherwise wait forever.
        if (input.empty())
            child.input.reset();
        // If the child turns out to be gone while a stream is still open, the next pass collects
        // what arrived after the drains above.
        reap(WNOHANG);
    }
    // After a failed poll the child may still be running; this waits for it without a time limit,
    // so that it does not stay a zombie.
    if (!exited)
        reap(0);
    if (exited)
        recordStatus(status, result);

    if (brokenPipe) {
        timespec zero{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

ChildResult ChildProcess::run() const {
    ChildResult result;
    auto spawned = spawn(*this, false);
    // When nothing could be started, the result goes back as constructed, without `started` being
    // set.
    if (!spawned)
        return result;
    result.started = true;
    wait(*spawned, standardInput ? std::string_view(*standardInput) : std::string_view(), timeLimit, result);
    return result;
}

namespace {
std::atomic<size_t> launchedRunning{0};
}

bool ChildProcess::launch() const {
    auto spawned = spawn(*this, true);
    if (!spawned)
        return false;
    const pid_t pid = spawned->pid;
    // Raised before the thread starts, so that its decrement cannot come first.
    ++launchedRunning;
    // Someone has to wait for the child or it stays a zombie after it ends. The thread takes only
    // the process id, since `spawned` is gone once launch() returns.
    startThread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        --launchedRunning;
    }).detach();
    return true;
}

size_t sim::launchedChildrenRunning() {
    return launchedRunning.load();
}

}  // namespace mac
