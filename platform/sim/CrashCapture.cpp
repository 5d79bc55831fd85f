// Crash capture with the POSIX calls the Mac has as well: sigaction on an alternate signal
// stack, glibc's backtrace, dladdr and plain writes. Every thread of the process gets its own
// alternate stack as it starts (thread creation is wrapped, so threads that libraries start are
// included), and the crashing thread asks every other thread for its stack before the process ends.
#include "platform/CrashCapture.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

namespace mac::CrashCapture {

namespace {

// The descriptor the handlers write to, and the filter exception texts pass before they are
// written. A signal handler can reach nothing else, so this is the process's crash state; it is
// written before the handlers are installed.
std::atomic<int> logFd{-1};
std::atomic<TextFilter> textFilter{nullptr};
// Why the runtime ends the process when no exception is in flight (a pure virtual call).
std::atomic<const char*> terminateReason{nullptr};

constexpr int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE, SIGTRAP};
constexpr int maxFrames = 64;
// How long the crashing thread waits for another thread's stack, and for all of them. A thread
// that is not running (every core busy) may take a while to be scheduled for its handler.
constexpr long answerWaitNs = 1'000'000'000;
constexpr long allWaitNs = 3'000'000'000;

// The thread that is writing the log of its crash, the thread asked for its stack, and the
// asked thread's answer: the id of the thread that has written its stack, or of the one whose
// stack walk was cut short and is to be asked again. The ids keep a late answer from a thread
// that was given up on from counting as the next one's.
std::atomic<pid_t> crashingThread{0};
std::atomic<pid_t> askedThread{0};
std::atomic<pid_t> answered{0};
std::atomic<pid_t> cutShort{0};
// Whether the asked thread writes its stack even when its walk was cut short (the last try).
std::atomic<bool> takeCutStack{false};
std::atomic<int> stackSignal{0};

pid_t threadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// A number in decimal or hexadecimal, formatted by hand into `out` (at least 24 bytes); its length.
size_t formatNumber(uint64_t value, unsigned base, char* out) {
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value && count < sizeof digits);
    for (size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

// Appends `text` to the line, cut at the line's end.
void append(char* line, size_t& length, size_t capacity, const char* text, size_t size) {
    size = std::min(size, capacity - length);
    std::memcpy(line + length, text, size);
    length += size;
}

// One frame as "image(symbol+0x1a) [0x55d0c43ea4dc]", or "image(+0x3ea4dc) [...]" without a
// symbol: the image by its file name only, so no folder of the user's is written. Formats into
// `line` without allocating; its length, line feed included.
size_t formatFrame(void* address, char* line, size_t capacity) {
    size_t length = 0;
    char number[24];
    Dl_info info{};
    const bool found = ::dladdr(address, &info) != 0 && info.dli_fname;
    const char* image = "?";
    if (found && info.dli_fname[0]) {
        image = std::strrchr(info.dli_fname, '/');
        image = image ? image + 1 : info.dli_fname;
    }
    append(line, length, capacity, image, std::strlen(image));
    append(line, length, capacity, "(", 1);
    const auto at = reinterpret_cast<uintptr_t>(address);
    uintptr_t base = found ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
    if (found && info.dli_sname) {
        append(line, length, capacity, info.dli_sname, std::strlen(info.dli_sname));
        base = reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
    if (found) {
        append(line, length, capacity, at >= base ? "+0x" : "-0x", 3);
        append(line, length, capacity, number, formatNumber(at >= base ? at - base : base - at, 16, number));
    }
    append(line, length, capacity, ") [0x", 5);
    append(line, length, capacity, number, formatNumber(at, 16, number));
    append(line, length, capacity, "]\n", 2);
    return length;
}

// Frames, one a line.
void writeFrames(int fd, void* const* frames, int depth) {
    char line[512];
    for (int i = 0; i < depth; ++i)
        writeAll(fd, line, formatFrame(frames[i], line, sizeof line));
}

// The calling thread's stack, one frame a line.
void writeFrames(int fd) {
    void* frames[maxFrames];
    writeFrames(fd, frames, ::backtrace(frames, maxFrames));
}

// Whether a stack walk that gave `depth` frames stopped short of the thread's start: at code
// without unwind information, where the walk cannot go on. A thread interrupted there (the C
// library's thread creation between its system call and its return is such code) is past it a
// few instructions later. A walk that fills every frame is cut by the limit, not short.
bool stoppedShort(void* const* frames, int depth) {
    return depth > 0 && depth < maxFrames && !_Unwind_FindEnclosingFunction(frames[depth - 1]);
}

// "Thread 1234 (name)" and `tail` after an empty line, for the calling thread or, by its /proc
// entry, another one. Nothing for another thread that has ended meanwhile.
void writeThreadLine(int fd, pid_t thread, bool calling, const char* tail) {
    char line[96] = "\nThread ";
    size_t length = 8;
    length += formatNumber(uint64_t(thread), 10, line + length);
    char name[32] = {};
    if (calling) {
        ::prctl(PR_GET_NAME, name);
    } else {
        char path[64] = "/proc/self/task/";
        size_t at = std::strlen(path);
        at += formatNumber(uint64_t(thread), 10, path + at);
        std::memcpy(path + at, "/comm", 6);
        const int comm = ::open(path, O_RDONLY | O_CLOEXEC);
        if (comm < 0)
            return;
        {
            const ssize_t n = ::read(comm, name, sizeof name - 1);
            ::close(comm);
            name[n > 0 ? n : 0] = '\0';
            if (char* end = std::strchr(name, '\n'))
                *end = '\0';
        }
    }
    append(line, length, sizeof line, " (", 2);
    append(line, length, sizeof line, name, std::strlen(name));
    append(line, length, sizeof line, ")", 1);
    writeAll(fd, line, length);
    writeText(fd, tail);
}

long nanosecondsNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// Runs on a thread the crashing thread asked for its stack. A walk that stopped short is not
// written but reported, so that the thread is asked again once it has moved on.
void stackHandler(int) {
    const int fd = logFd.load();
    const pid_t self = threadId();
    if (fd < 0 || askedThread.load() != self)
        return;
    void* frames[maxFrames];
    const int depth = ::backtrace(frames, maxFrames);
    if (stoppedShort(frames, depth) && !takeCutStack.load()) {
        cutShort.store(self);
        return;
    }
    writeThreadLine(fd, self, true, ":\n");
    writeFrames(fd, frames, depth);
    answered.store(self);
}

// Asks `thread` for its stack until it has written it or `until` has passed; a walk cut short is
// asked for again until halfway, then taken as it is. Whether the thread wrote its stack.
bool askForStack(pid_t thread, int signal, long until) {
    const long takeCutFrom = nanosecondsNow() + (until - nanosecondsNow()) / 2;
    askedThread.store(thread);
    bool ask = true;
    bool written = false;
    while (!written && nanosecondsNow() < until) {
        if (ask) {
            takeCutStack.store(nanosecondsNow() >= takeCutFrom);
            cutShort.store(0);
            answered.store(0);
            if (::syscall(SYS_tgkill, ::getpid(), thread, signal) != 0)
                break;
        }
        timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
        written = answered.load() == thread;
        ask = cutShort.load() == thread;
    }
    askedThread.store(0);
    return written;
}

// Asks each other thread of the process, one at a time, to write its stack after the crashing
// thread's. A thread that does not answer in time (it blocks the signal, or is stuck) is named.
void writeOtherThreads(int fd, pid_t self) {
    const int signal = stackSignal.load();
    const int folder = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || signal == 0)
        return;
    const long giveUp = nanosecondsNow() + allWaitNs;
    alignas(8) char entries[4096];
    for (;;) {
        const long read = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (read <= 0)
            break;
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
            at += entry->d_reclen;
            pid_t thread = 0;
            for (const char* c = entry->d_name; *c >= '0' && *c <= '9'; ++c)
                thread = thread * 10 + (*c - '0');
            if (thread <= 0 || thread == self)
                continue;
            if (!askForStack(thread, signal, std::min(giveUp, nanosecondsNow() + answerWaitNs)))
                writeThreadLine(fd, thread, false, ": its stack could not be read\n");
        }
    }
    ::close(folder);
}

void signalHandler(int number) {
    const pid_t self = threadId();
    pid_t first = 0;
    if (crashingThread.compare_exchange_strong(first, self)) {
        const int fd = logFd.load(std::memory_order_relaxed);
        if (fd >= 0) {
            // "Signal " and the number, the crashing thread's stack, then every other thread's.
            char line[32] = "Signal ";
            size_t length = 7;
            length += formatNumber(uint64_t(number), 10, line + length);
            line[length++] = '\n';
            writeAll(fd, line, length);
            writeFrames(fd);
            writeOtherThreads(fd, self);
        }
    } else if (first != self) {
        // Another thread is writing the log of its crash and ends the process when done.
        timespec pause{allWaitNs / 1'000'000'000 + 1, 0};
        ::nanosleep(&pause, nullptr);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    ::raise(number);
}

// The name of the exception's type, readable when it can be demangled.
std::string typeName(const std::type_info* type) {
    if (!type)
        return "unknown";
    int status = 0;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type->name();
    std::free(readable);
    return name;
}

void terminateHandler() {
    std::string block;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        std::string reason;
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                reason = e.what();
            } catch (...) {
            }
        }
        block = "Exception: " + typeName(type) + ": " + reason + "\n";
    } else {
        const char* why = terminateReason.load();
        block =
            std::string("Terminated: ") + (why ? why : "std::terminate called without an exception") + "\n";
    }
    if (TextFilter filter = textFilter.load())
        block = filter(block);
    void* frames[maxFrames];
    const int depth = ::backtrace(frames, maxFrames);
    char line[512];
    for (int i = 0; i < depth; ++i)
        block.append(line, formatFrame(frames[i], line, sizeof line));
    block += "\n";
    const int fd = logFd.load();
    if (fd >= 0)
        writeAll(fd, block.data(), block.size());
    // The runtime's own end: the abort signal, whose block follows this one.
    std::abort();
}

// A thread's alternate signal stack, switched off and freed when the thread ends.
struct AltStack {
    std::unique_ptr<char[]> memory;
    ~AltStack() {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
};

// What a new thread runs first: its alternate stack, then the work it was started for.
struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

void* startPrepared(void* start) {
    const ThreadStart work = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    prepareThread();
    return work.routine(work.argument);
}

}  // namespace

void prepareThread() {
    thread_local AltStack altStack;
    if (altStack.memory)
        return;
    const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
    auto memory = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) == 0)
        altStack.memory = std::move(memory);
}

void setLogDescriptor(int fd) {
    logFd.store(fd);
}

void install(int fd, TextFilter filter) {
    logFd.store(fd);
    textFilter.store(filter);
    // The first calls of backtrace and dladdr load what they need; done here, the handlers load
    // nothing.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    char line[512];
    formatFrame(warmUp[0], line, sizeof line);
    stoppedShort(warmUp, 1);
    prepareThread();
    struct sigaction action {};
    action.sa_handler = signalHandler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int number : signals)
        ::sigaction(number, &action, nullptr);
    struct sigaction ask {};
    ask.sa_handler = stackHandler;
    ask.sa_flags = SA_ONSTACK | SA_RESTART;
    sigemptyset(&ask.sa_mask);
    const int signal = SIGRTMIN + 3;
    if (::sigaction(signal, &ask, nullptr) == 0)
        stackSignal.store(signal);
    std::set_terminate(terminateHandler);
}

}  // namespace mac::CrashCapture

// A sanitizer runtime linked into the executable (clang's) defines its own pthread_create in the
// executable too, weakly, so this definition takes its place: its interceptor is called by its
// own name, or the sanitizer would not know the threads (the leak checker would not scan their
// stacks). A shared runtime (GCC's) is the next definition, found as any other.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

// Every thread of the process starts through here, the ones that libraries start too, so that
// each has its alternate signal stack before it runs anything: a stack overflow on any thread
// still reaches the crash log.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = __interceptor_pthread_create
                                   ? __interceptor_pthread_create
                                   : reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    auto* start = new (std::nothrow) mac::CrashCapture::ThreadStart{routine, argument};
    if (!start)
        return create(thread, attributes, routine, argument);
    const int result = create(thread, attributes, mac::CrashCapture::startPrepared, start);
    if (result != 0)
        delete start;
    return result;
}

// A pure virtual call ends the process through the runtime's terminate, which the log names.
extern "C" void __cxa_pure_virtual() {
    mac::CrashCapture::terminateReason.store("pure virtual function called");
    std::terminate();
}
