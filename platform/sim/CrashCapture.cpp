// Crash capture with the POSIX calls the Mac has as well: sigaction on an alternate signal
// stack, glibc's backtrace and plain writes.
#include "platform/CrashCapture.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

namespace mac::CrashCapture {

namespace {

// The descriptor the handlers write to. A signal handler can reach nothing else, so this is
// the process's one piece of crash state; it is written before the handlers are installed.
std::atomic<int> logFd{-1};

constexpr int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE, SIGTRAP};
constexpr int maxFrames = 64;

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

void signalHandler(int number) {
    const int fd = logFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // "Signal " and the number, formatted by hand into a buffer on the stack.
        char line[32] = "Signal ";
        size_t length = 7;
        char digits[12];
        int count = 0;
        unsigned value = unsigned(number);
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value && count < 12);
        while (count)
            line[length++] = digits[--count];
        line[length++] = '\n';
        writeAll(fd, line, length);
        void* frames[maxFrames];
        int depth = ::backtrace(frames, maxFrames);
        ::backtrace_symbols_fd(frames, depth, fd);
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
    std::string name = typeName(abi::__cxa_current_exception_type());
    std::string reason;
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
    }
    std::string block = "Exception: " + name + ": " + reason + "\n";
    void* frames[maxFrames];
    int depth = ::backtrace(frames, maxFrames);
    if (char** symbols = ::backtrace_symbols(frames, depth)) {
        for (int i = 0; i < depth; ++i) {
            if (i)
                block += "\n";
            block += symbols[i];
        }
        std::free(symbols);
    }
    block += "\n";
    const int fd = logFd.load();
    if (fd >= 0)
        writeAll(fd, block.data(), block.size());
    // The runtime's own end: the abort signal, whose block follows this one.
    std::abort();
}

}  // namespace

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

void install(int fd) {
    logFd.store(fd);
    // The first call of backtrace loads what it needs; done here, the handler loads nothing.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    prepareThread();
    struct sigaction action {};
    action.sa_handler = signalHandler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int number : signals)
        ::sigaction(number, &action, nullptr);
    std::set_terminate(terminateHandler);
}

}  // namespace mac::CrashCapture
