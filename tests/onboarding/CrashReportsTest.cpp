#include "main/onboarding/CrashReports.h"
#include "tests/support/FileText.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "main/app/AppDelegate.h"
#include "platform/ChildProcess.h"
#include "platform/DispatchQueue.h"
#include "platform/FileLocations.h"
#include "platform/Preferences.h"
#include "platform/Thread.h"
#include "platform/WebRequest.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/onboarding/OutreachScene.h"
#include "tests/onboarding/ViewTree.h"

namespace cv {

// A call of a pure virtual function: from the base's constructor, through a pointer the
// compiler cannot see through. Outside the file's unnamed namespace, so that the compiler cannot
// know every class derived from the base and turn the call into one of their own.
struct CrashPureBase;
[[gnu::noinline]] void crashCallPure(CrashPureBase* base);
struct CrashPureBase {
    CrashPureBase() { crashCallPure(this); }
    virtual ~CrashPureBase() = default;
    virtual void pure() = 0;
};
struct CrashPureDerived : CrashPureBase {
    void pure() override {}
};
void crashCallPure(CrashPureBase* base) {
    asm volatile("" : "+r"(base));
    base->pure();
}

namespace {

namespace fs = std::filesystem;

using cv::test::fileText;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Uses up the stack until the guard page stops it: the recursion without end is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    return recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// An exception whose what() says nothing.
struct Silent : std::exception {
    const char* what() const noexcept override { return ""; }
};

// The ids of this process's threads.
std::set<pid_t> crashThreadIds() {
    std::set<pid_t> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        ids.insert(pid_t(std::stol(entry.path().filename().string())));
    return ids;
}

// Runs on whichever thread the signal is sent to, on that thread's own stack.
void overflowOnSignal(int) {
    recurse(0);
}

// What the last probe found of the thread it ran on: 0 nothing yet, 1 an alternate signal stack,
// 2 none. Set by a signal handler, so a global of the crashing child.
std::atomic<int> crashProbeAnswer{0};

void probeSignalStack(int) {
    stack_t stack{};
    sigaltstack(nullptr, &stack);
    crashProbeAnswer = (stack.ss_flags & SS_DISABLE) ? 2 : 1;
}

// Whether thread `id` has its alternate signal stack yet; nothing when it ended meanwhile.
std::optional<bool> hasSignalStack(pid_t id) {
    crashProbeAnswer = 0;
    if (syscall(SYS_tgkill, getpid(), id, SIGUSR2) != 0)
        return std::nullopt;
    while (crashProbeAnswer == 0)
        if (!fs::exists("/proc/self/task/" + std::to_string(id)))
            return std::nullopt;
    return crashProbeAnswer == 1;
}

// Lets `start` begin work that starts a thread of the platform's, then overflows the stack of
// that thread: a handler that recurses runs on it. Only a thread prepared for crash capture has
// a stack left to write the log from. A new thread is overflowed once it is prepared (it may be
// caught just before), or after half a minute, when it never will be.
[[noreturn]] void overflowTheThreadItStarts(const std::function<void()>& start) {
    struct sigaction overflow {};
    overflow.sa_handler = overflowOnSignal;
    sigaction(SIGUSR1, &overflow, nullptr);
    struct sigaction probe {};
    probe.sa_handler = probeSignalStack;
    probe.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &probe, nullptr);
    const auto before = crashThreadIds();
    start();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        for (pid_t id : crashThreadIds()) {
            if (before.contains(id))
                continue;
            if (hasSignalStack(id).value_or(false) || std::chrono::steady_clock::now() > giveUp) {
                syscall(SYS_tgkill, getpid(), id, SIGUSR1);
                for (;;)
                    pause();
            }
        }
        sched_yield();
    }
}

// A loopback port that takes connections and never answers them.
uint16_t silentLoopbackPort() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        abort();
    return ntohs(address.sin_port);
}

// A child that lives as long as this process, so that its waiter waits meanwhile, and holds
// none of this process's output open.
mac::ChildProcess childOfThisProcess() {
    return mac::ChildProcess{.executable = "/usr/bin/tail",
                             .arguments = {"--pid=" + std::to_string(getpid()), "-f", "/dev/null"},
                             .standardOutput = mac::ChildOutput::discard,
                             .standardError = mac::ChildOutput::discard};
}

// One way to crash, with the signal the process dies of and the first line of its log. The
// crashing child finds its case again by name.
struct Crash {
    const char* name;
    std::function<void()> crash;
    int signal;
    std::string firstLine;
};

const std::vector<Crash>& crashes() {
    static const std::vector<Crash> all = {
        {"SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV, "Signal 11"},
        {"recursion", [] { recurse(0); }, SIGSEGV, "Signal 11"},
        {"recursion on a queue",
         [] {
             mac::DispatchQueue queue("crash");
             queue.async([] { recurse(0); });
             for (;;)
                 pause();
         },
         SIGSEGV, "Signal 11"},
        {"recursion on a thread the platform started",
         [] {
             // Web transfers, child waiters, queue workers and the preference writer all start so.
             mac::startThread([] { recurse(0); }).detach();
             for (;;)
                 pause();
         },
         SIGSEGV, "Signal 11"},
        {"recursion on a web transfer",
         [] {
             overflowTheThreadItStarts([] {
                 mac::WebRequest{.url = "http://127.0.0.1:" + std::to_string(silentLoopbackPort()) + "/",
                                 .timeout = 600}
                     .start([](mac::WebResponse) {});
             });
         },
         SIGSEGV, "Signal 11"},
        {"recursion on a child's waiter",
         [] { overflowTheThreadItStarts([] { childOfThisProcess().launch(); }); }, SIGSEGV, "Signal 11"},
        {"recursion on an async child's thread",
         [] { overflowTheThreadItStarts([] { childOfThisProcess().runAsync([](mac::ChildResult) {}); }); },
         SIGSEGV, "Signal 11"},
        {"recursion on the preference writer",
         [] { overflowTheThreadItStarts([] { mac::Preferences::standard().set("crashTest", true); }); },
         SIGSEGV, "Signal 11"},
        {"abort", [] { abort(); }, SIGABRT, "Signal 6"},
        {"exception", [] { throw std::runtime_error("disk on fire"); }, SIGABRT,
         "Exception: std::runtime_error: disk on fire"},
        {"exception without reason", [] { throw Silent(); }, SIGABRT,
         "Exception: cv::(anonymous namespace)::Silent: "},
    };
    return all;
}

// What a failed assert and a smashed stack call (assert itself is compiled out of this build).
extern "C" void __stack_chk_fail();
extern "C" [[noreturn]] void __assert_fail(const char*, const char*, unsigned int, const char*) noexcept;

// The kinds of crash, each run on every place of `crashPlaces`.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
[[gnu::noinline]] void throwThroughNoexcept() noexcept {
    throw std::logic_error("broken promise");
}
#pragma GCC diagnostic pop

[[gnu::noinline]] void hugeFrame() {
    // Far past the guard page below the stack: the write lands on nothing mapped.
    volatile char* frame = static_cast<volatile char*>(__builtin_alloca(64 << 20));
    frame[0] = 1;
}

const std::vector<Crash>& crashKinds() {
    static volatile int* volatile nowhere = nullptr;
    static volatile int zero = 0;
    [[maybe_unused]] static volatile int sink = 0;
    static const std::vector<Crash> all = {
        {"raised SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV, "Signal 11"},
        {"null read", [] { sink = *nowhere; }, SIGSEGV, "Signal 11"},
        {"null write", [] { *nowhere = 1; }, SIGSEGV, "Signal 11"},
        {"write to read-only memory",
         [] {
             void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile int*>(page) = 1;
         },
         SIGSEGV, "Signal 11"},
        {"call through a null function pointer",
         [] {
             void (*volatile function)() = nullptr;
             function();
         },
         SIGSEGV, "Signal 11"},
        {"stack overflow", [] { recurse(0); }, SIGSEGV, "Signal 11"},
        {"huge stack frame", [] { hugeFrame(); }, SIGSEGV, "Signal 11"},
        {"division by zero", [] { sink = sink / zero; }, SIGFPE, "Signal 8"},
        {"illegal instruction", [] { __builtin_trap(); }, SIGILL, "Signal 4"},
        {"breakpoint", [] { raise(SIGTRAP); }, SIGTRAP, "Signal 5"},
        {"bus error",
         [] {
             FILE* empty = tmpfile();
             void* map = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fileno(empty), 0);
             (void)*static_cast<volatile char*>(map);
         },
         SIGBUS, "Signal 7"},
        {"abort", [] { abort(); }, SIGABRT, "Signal 6"},
        {"failed assertion", [] { __assert_fail("ready", __FILE__, __LINE__, __func__); }, SIGABRT,
         "Signal 6"},
        {"double free",
         [] {
             void* volatile block = malloc(64);
             free(block);
             free(block);
         },
         SIGABRT, "Signal 6"},
        {"stack protector", [] { __stack_chk_fail(); }, SIGABRT, "Signal 6"},
        {"exception", [] { throw std::runtime_error("disk on fire"); }, SIGABRT,
         "Exception: std::runtime_error: disk on fire"},
        {"exception without reason", [] { throw Silent(); }, SIGABRT,
         "Exception: cv::(anonymous namespace)::Silent: "},
        {"exception of no class", [] { throw 42; }, SIGABRT, "Exception: int: "},
        {"exception naming a file",
         [] { throw std::runtime_error("cannot open \"/Users/alice/Secret plan.txt\""); }, SIGABRT,
         "Exception: std::runtime_error: cannot open \"<path>\""},
        {"exception through noexcept", [] { throwThroughNoexcept(); }, SIGABRT,
         "Exception: std::logic_error: broken promise"},
        {"pure virtual call", [] { CrashPureDerived(); }, SIGABRT,
         "Terminated: pure virtual function called"},
        {"terminate", [] { std::terminate(); }, SIGABRT,
         "Terminated: std::terminate called without an exception"},
    };
    return all;
}

// Where a crash happens: on the main thread, on a thread of the standard library, on one a C
// library starts, and inside Corvalen's launch (in the offer to move to Applications, which
// comes after crash capture starts).
struct Place {
    const char* name;
    std::function<void(const Crash&)> run;
};

void* runCrashOnLibraryThread(void* crash) {
    static_cast<const Crash*>(crash)->crash();
    return nullptr;
}

const std::vector<Place>& crashPlaces() {
    static const std::vector<Place> all = {
        {"main thread", [](const Crash& c) { c.crash(); }},
        {"std::thread",
         [](const Crash& c) {
             std::thread thread([&] { c.crash(); });
             thread.join();
         }},
        {"library thread",
         [](const Crash& c) {
             g_thread_new("library", runCrashOnLibraryThread, const_cast<Crash*>(&c));
             for (;;)
                 pause();
         }},
        {"launch",
         [](const Crash& c) {
             mac::sim::Scene scene({.accessibilityTrusted = true});
             scene.addScreen(1440, 900);
             const fs::path bundle = mac::FileLocations::home() / "Downloads" / "Corvalen.app";
             mac::sim::writeBundleInfo(bundle, {{"CFBundleIdentifier", "com.corvalen.mac"}});
             mac::sim::setMainBundlePath(bundle);
             mac::sim::ModalScript::answerWindow([&](mac::Window&) { c.crash(); });
             AppDelegate app;
             app.applicationDidFinishLaunching();
         }},
    };
    return all;
}

#if defined(__x86_64__)
// Marks `*entered` and spins `rounds` times in code that carries no unwind information, as the C
// library's thread creation does between its system call and its return: a stack walk of a
// thread interrupted there stops at it.
extern "C" void spinWithoutUnwindInfo(std::atomic<int>* entered, long rounds);
asm(R"(
    .pushsection .text
    .globl spinWithoutUnwindInfo
    .type spinWithoutUnwindInfo, @function
spinWithoutUnwindInfo:
    movl $1, (%rdi)
1:  decq %rsi
    jnz 1b
    ret
    .size spinWithoutUnwindInfo, .-spinWithoutUnwindInfo
    .popsection
)");

// Another thread crashes while the main thread is in such code.
void crashWhileMainThreadHasNoUnwindInfo(const Crash& crash) {
    std::atomic<int> entered{0};
    std::thread thread([&] {
        while (!entered.load())
            std::this_thread::yield();
        crash.crash();
    });
    // Some 10 ms on an idle core: far longer than the crashing thread takes to ask.
    spinWithoutUnwindInfo(&entered, 30'000'000);
    thread.join();
}
const Place mainThreadWithoutUnwindInfo{"main thread without unwind info",
                                        crashWhileMainThreadHasNoUnwindInfo};
#endif

// Names the case the crashing child is to run ("kind" or "kind|place"); the child inherits the
// parent's home.
constexpr const char* crashChildVariable = "CORVALEN_CRASH_CHILD";
constexpr const char* crashChildTest = "CrashReportsChild.CrashesAsItsParentAsks";

// In the crashing child: starts crash capture as a launch does and lets the case end it. An
// exception finds no handler (the child runs with GoogleTest's catching off), so nothing is
// unwound before the runtime ends the process, as in the application.
[[noreturn]] void crashAsChild(const Crash& crash, const Place* place) {
    if (place && std::string_view(place->name) == "launch") {
        place->run(crash);
        _exit(0);
    }
    CrashReports reports({mac::mainLoop(), [] { return false; }});
    reports.start();
    if (place)
        place->run(crash);
    else
        crash.crash();
    _exit(0);
}

// The crashing child: this test program started again by the crash test, with the case's name
// in its environment. Started any other way it has nothing to do.
TEST(CrashReportsChild, CrashesAsItsParentAsks) {
    const char* variable = std::getenv(crashChildVariable);
    if (!variable)
        GTEST_SKIP() << "runs only as the crash test's child";
    const std::string name = variable;
    const auto bar = name.find('|');
    const std::string kind = name.substr(0, bar);
    const Place* place = nullptr;
    if (bar != std::string::npos)
        for (const auto& p : crashPlaces())
            if (p.name == name.substr(bar + 1))
                place = &p;
#if defined(__x86_64__)
    if (bar != std::string::npos && name.substr(bar + 1) == mainThreadWithoutUnwindInfo.name)
        place = &mainThreadWithoutUnwindInfo;
#endif
    for (const auto* list : {&crashes(), &crashKinds()})
        for (const auto& c : *list)
            if (c.name == kind)
                crashAsChild(c, place);
    FAIL() << "no crash named " << name;
}

class CrashReportsTest : public test::OutreachScene {
  protected:
    void SetUp() override {
        OutreachScene::SetUp();
        mac::sim::ModalScript::reset();
    }
    void TearDown() override {
        mac::sim::ModalScript::reset();
        OutreachScene::TearDown();
    }

    // Starts this test program again as the child that crashes as `crash` says, rather than
    // forking this threaded one (a forked child could wait forever on a lock that another
    // thread held at the fork), and answers how it ended.
    mac::ChildResult crashChild(const Crash& crash, const char* place = nullptr) {
        mac::ChildProcess child;
        child.executable = fs::read_symlink("/proc/self/exe").string();
        child.arguments = {std::string("--gtest_filter=") + crashChildTest, "--gtest_catch_exceptions=0"};
        const std::string name = place ? std::string(crash.name) + "|" + place : crash.name;
        child.environment = {{crashChildVariable, name}, {"CORVALEN_HOME", home->root().string()}};
        child.standardError = mac::ChildOutput::discard;
        child.standardOutput = mac::ChildOutput::discard;
        // Only against a child that hangs; a crash takes a moment.
        child.timeLimit = 120;
        return child.run();
    }

    bool selfTestRunning = false;
    CrashReports reports{{mac::mainLoop(), [this] { return selfTestRunning; }}};
};

TEST_F(CrashReportsTest, CrashesLeaveTheirBlocksInALogFolderMadeAtStart) {
    for (const auto& c : crashes()) {
        fs::remove_all(CrashReports::folder());
        const auto ended = crashChild(c);
        ASSERT_TRUE(ended.started) << c.name;
        ASSERT_EQ(ended.signal, c.signal) << c.name << ":\n" << ended.standardError;
        const std::string log = fileText(CrashReports::current());
        ASSERT_EQ(log.substr(0, log.find('\n')), c.firstLine) << c.name << ":\n" << log;
        EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 2) << c.name << ": the frames follow";
        if (c.firstLine.starts_with("Exception")) {
            EXPECT_NE(log.find("\nSignal 6\n"), std::string::npos) << c.name << ": the abort's block follows";
        }
        // At most 64 frames after a signal's line, before the other threads' stacks.
        const auto signalLine = log.rfind("Signal ");
        const auto otherThreads = std::min(log.find("\nThread ", signalLine), log.size());
        EXPECT_LE(std::count(log.begin() + long(signalLine), log.begin() + long(otherThreads), '\n'), 65);
    }

    // The next launch keeps the log as the pending one and starts an empty one.
    const std::string crashed = fileText(CrashReports::current());
    reports.start();
    EXPECT_EQ(fileText(CrashReports::pending()), crashed);
    EXPECT_TRUE(fs::exists(CrashReports::current()));
    EXPECT_EQ(fs::file_size(CrashReports::current()), 0u);

    // A launch after a run without a crash leaves the older pending log alone.
    reports.start();
    EXPECT_EQ(fileText(CrashReports::pending()), crashed);
}

// The sanitizers end a process themselves, with reports of their own, on many of these crashes
// (a null access, a division by zero, a double free): the table runs in the plain build.
#ifdef __SANITIZE_ADDRESS__
constexpr bool sanitizersTakeCrashes = true;
#else
constexpr bool sanitizersTakeCrashes = false;
#endif

// Every kind of crash, wherever it happens, leaves its block and the stack of every thread, the
// main thread's down to the program's start, and no absolute path.
TEST_F(CrashReportsTest, EveryKindOfCrashOnEveryThreadIsLoggedWithEveryThread) {
    if (sanitizersTakeCrashes)
        GTEST_SKIP() << "the sanitizers end these crashes with reports of their own";
    for (const auto& place : crashPlaces()) {
        for (const auto& c : crashKinds()) {
            SCOPED_TRACE(std::string(c.name) + " on the " + place.name);
            fs::remove_all(CrashReports::folder());
            const auto ended = crashChild(c, place.name);
            ASSERT_TRUE(ended.started);
            EXPECT_EQ(ended.signal, c.signal);
            const std::string log = fileText(CrashReports::current());
            EXPECT_EQ(log.substr(0, log.find('\n')), c.firstLine) << log;
            const std::string signalLine = "Signal " + std::to_string(c.signal) + "\n";
            EXPECT_TRUE(log.starts_with(signalLine) || log.find("\n" + signalLine) != std::string::npos)
                << log;
            // A crashing thread's stack is cut at 64 frames (and at a jump to nowhere); the main
            // thread's, when another thread crashed, goes down to the program's start.
            const std::string_view where = place.name;
            if (where == "std::thread" || where == "library thread") {
                EXPECT_NE(log.find("\nThread "), std::string::npos) << "the main thread's block\n" << log;
                EXPECT_NE(log.find("__libc_start_main"), std::string::npos) << log;
            }
            for (const auto& line : test::linesOf(log))
                EXPECT_FALSE(line.starts_with("/") || line.find(" /") != std::string::npos ||
                             line.find("\"/") != std::string::npos)
                    << line;
        }
    }
}

// A thread whose stack walk stops short, because it was asked while in code without unwind
// information, is asked again once it has moved on: the main thread's stack still goes down to
// the program's start.
TEST_F(CrashReportsTest, AStackWalkCutShortIsTakenAgain) {
#if defined(__x86_64__)
    const auto& kinds = crashKinds();
    const auto raised = std::find_if(kinds.begin(), kinds.end(),
                                     [](const Crash& c) { return c.name == std::string("raised SIGSEGV"); });
    ASSERT_NE(raised, kinds.end());
    fs::remove_all(CrashReports::folder());
    const auto ended = crashChild(*raised, mainThreadWithoutUnwindInfo.name);
    ASSERT_TRUE(ended.started);
    EXPECT_EQ(ended.signal, SIGSEGV);
    const std::string log = fileText(CrashReports::current());
    EXPECT_NE(log.find("\nThread "), std::string::npos) << log;
    EXPECT_NE(log.find("__libc_start_main"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be read"), std::string::npos) << log;
#else
    GTEST_SKIP() << "the code without unwind information is written for x86-64";
#endif
}

TEST_F(CrashReportsTest, TheChoiceDecidesWhatHappensFiveSecondsAfterStart) {
    enum class After { deleted, kept };
    struct Case {
        const char* name;
        std::string choice;
        std::function<void()> prepare;
        After after;
        size_t posts;
    } cases[] = {
        {"never", "never", [] {}, After::deleted, 0},
        {"always, 200 ok", "always", [&] { site->reply("/api/feedback", 200, R"({"ok":true})"); },
         After::deleted, 1},
        {"always, 200 not ok", "always", [&] { site->reply("/api/feedback", 200, R"({"ok":false})"); },
         After::deleted, 1},
        {"always, 500", "always", [&] { site->reply("/api/feedback", 500, "{}"); }, After::kept, 1},
        {"unknown reads as ask, Don't Send", "sometimes",
         [] { mac::sim::ModalScript::pressButton("Don't Send"); }, After::deleted, 0},
        {"ask, Send Report", "ask", [] { mac::sim::ModalScript::pressButton("Send Report"); }, After::deleted,
         1},
    };
    for (const auto& c : cases) {
        const size_t before = bodies("/api/feedback").size();
        site->reply("/api/feedback", 200, R"({"ok":true})");
        writeFile(CrashReports::current(), "Signal 11\n0 Corvalen 0x1 main\n");
        mac::Preferences::standard().set(CrashReports::choiceKey, c.choice);
        c.prepare();
        CrashReports launch({mac::mainLoop(), [] { return false; }});
        launch.start();
        scene->wait(4.9);
        EXPECT_TRUE(CrashReports::hasPending()) << c.name << ": nothing before 5 seconds";
        scene->wait(0.2);
        settleRequests();
        EXPECT_EQ(CrashReports::hasPending(), c.after == After::kept) << c.name;
        EXPECT_EQ(bodies("/api/feedback").size() - before, c.posts) << c.name;
        EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u) << c.name;
        CrashReports::discard();
    }
    EXPECT_EQ(mac::Preferences::standard().text(CrashReports::choiceKey), "ask")
        << "unticked box stores nothing";
}

TEST_F(CrashReportsTest, TheTickedBoxStoresTheAnswer) {
    for (auto [button, stored] : {std::pair{"Send Report", "always"}, std::pair{"Don't Send", "never"}}) {
        mac::Preferences::standard().remove(CrashReports::choiceKey);
        writeFile(CrashReports::pending(), "Signal 6\n");
        mac::sim::ModalScript::pressButton(button, true);
        reports.offerPending();
        settleRequests();
        EXPECT_EQ(mac::Preferences::standard().text(CrashReports::choiceKey), stored);
        EXPECT_EQ(CrashReports::choice(), stored == std::string("always") ? CrashReports::Choice::always
                                                                          : CrashReports::Choice::never);
    }
}

// An offer ended by a quit (its modal run aborted) is no answer, even with the box ticked: the
// pending log stays for the next launch, nothing is sent and no choice is stored.
TEST_F(CrashReportsTest, AnAbortedOfferIsNoAnswer) {
    mac::Preferences::standard().remove(CrashReports::choiceKey);
    writeFile(CrashReports::pending(), "Signal 6\n");
    const size_t before = bodies("/api/feedback").size();
    mac::sim::ModalScript::answerWindow([](mac::Window& window) {
        cv::test::forEachView(*window.contentView(), [](mac::View& v) {
            if (auto* b = dynamic_cast<mac::Button*>(&v);
                b && b->title() == "Do the same next time without asking")
                b->performClick();
        });
        mac::AppWindows::abortModal();
    });
    reports.offerPending();
    settleRequests();
    EXPECT_TRUE(CrashReports::hasPending());
    EXPECT_FALSE(mac::Preferences::standard().text(CrashReports::choiceKey));
    EXPECT_EQ(bodies("/api/feedback").size(), before);
}

TEST_F(CrashReportsTest, ASendThatFailsKeepsThePendingLog) {
    mac::Preferences::standard().set(CrashReports::choiceKey, "always");
    writeFile(CrashReports::pending(), "Signal 11\n");
    CrashReports slow({mac::mainLoop(), [] { return false; }, 0.3});
    site->fail("/api/feedback", mac::sim::SiteStandIn::Failure::timeOut);
    slow.offerPending();
    settleRequests();
    EXPECT_TRUE(CrashReports::hasPending()) << "time-out";
    site.reset();
    slow.offerPending();
    settleRequests();
    EXPECT_TRUE(CrashReports::hasPending()) << "refused";
}

TEST_F(CrashReportsTest, NothingIsOfferedWhileTheSelfTestRuns) {
    writeFile(CrashReports::pending(), "Signal 11\n");
    selfTestRunning = true;
    mac::sim::ModalScript::pressButton("Don't Send");
    reports.offerPending();
    EXPECT_TRUE(CrashReports::hasPending());
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 1u) << "no alert ran";
}

TEST_F(CrashReportsTest, TheReportCarriesTheFirst4500CharactersAndTheMachine) {
    // 10,000 user-perceived characters, each a letter with a combining accent (3 bytes).
    std::string log;
    for (int i = 0; i < 10000; ++i)
        log += "e\u0301";
    setBundle({{"CFBundleVersion", "310"}});
    const auto report = CrashReports::report(log);
    EXPECT_EQ(report.size(), 7u);
    const std::string prefix = "Automatic crash report (anonymous)\n\n";
    const std::string message = report["message"];
    ASSERT_TRUE(message.starts_with(prefix));
    EXPECT_EQ(message.substr(prefix.size()), log.substr(0, 4500 * 3));
    EXPECT_EQ(report["kind"], "bug");
    EXPECT_EQ(report["email"], "");
    EXPECT_EQ(report["version"], "?");
    EXPECT_EQ(report["build"], "310");
    EXPECT_EQ(report["macos"], "Version 15.5 (Build 24F74)");
    EXPECT_EQ(report["mac"], "Mac15,3 (Intel)");
}

// A report carries where in Corvalen the problem happened, never a file or the user's name.
TEST_F(CrashReportsTest, TheReportNamesNoPathAndNoUser) {
    const std::string home = mac::FileLocations::home().string();
    const std::string user = mac::FileLocations::home().filename().string();
    struct Row {
        std::string log;
        std::string expected;
    };
    const Row rows[] = {
        {"Exception: std::filesystem::__cxx11::filesystem_error: filesystem error: cannot open: No such file "
         "[/Users/alice/Documents/Secret salary plan.numbers]",
         "Exception: std::filesystem::__cxx11::filesystem_error: filesystem error: cannot open: No such file "
         "[<path>]"},
        {"Exception: std::runtime_error: cannot read \"" + home + "/Documents/My plans.txt\" now",
         "Exception: std::runtime_error: cannot read \"<path>\" now"},
        {"Exception: std::runtime_error: copy '/Volumes/Backup disk/a b' failed",
         "Exception: std::runtime_error: copy '<path>' failed"},
        {"Exception: std::runtime_error: no room in " + home + "/Library/Caches",
         "Exception: std::runtime_error: no room in <path>"},
        {"Exception: std::runtime_error: open /etc/hosts: denied",
         "Exception: std::runtime_error: open <path> denied"},
        {"/home/" + user + "/src/build/corvalen-sim(+0x3ea4dc) [0x55d0c43ea4dc]",
         "corvalen-sim(+0x3ea4dc) [0x55d0c43ea4dc]"},
        {"/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85) [0x7f0a]",
         "libc.so.6(__libc_start_main+0x85) [0x7f0a]"},
        {"Signal 11", "Signal 11"},
        {"Exception: std::runtime_error: \"a\" then /tmp/x/y then \"b\"",
         "Exception: std::runtime_error: \"a\" then <path> then \"b\""},
        {"Exception: std::runtime_error: user " + user + " denied",
         "Exception: std::runtime_error: user <user> denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.log);
        const std::string message = CrashReports::report(row.log + "\n")["message"];
        EXPECT_EQ(message, "Automatic crash report (anonymous)\n\n" + row.expected + "\n");
        EXPECT_EQ(message.find(home), std::string::npos);
        EXPECT_EQ(message.find("/Users/"), std::string::npos);
    }
}

TEST_F(CrashReportsTest, APendingLogIsReadAtMostItsFirst64KiB) {
    mac::Preferences::standard().set(CrashReports::choiceKey, "always");
    // A log far longer than what is sent, with a multi-byte letter across the 64 KiB mark.
    std::string log(CrashReports::maxPendingBytes - 1, 'a');
    log += "\u00e9" + std::string(200000, 'b');
    writeFile(CrashReports::pending(), log);
    reports.offerPending();
    settleRequests();
    ASSERT_EQ(bodies("/api/feedback").size(), 1u);
    EXPECT_FALSE(CrashReports::hasPending());
}

}  // namespace
}  // namespace cv
