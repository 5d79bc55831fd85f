// ./test in a copy of its scripts with a stub build (cmake) and a stub ctest on the PATH: what it
// shows, what it asks ctest for, its exit status, and its runs under load with a stub stress-ng or
// with busy loops.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/scripts/ScriptRun.h"
#include "tests/support/FileText.h"

namespace {

namespace fs = std::filesystem;

// The stub build: configuring makes the build folder; building prints a recorded ninja output
// and ends with the status in build-status (0 without it).
const char* const stubCmake = R"sh(#!/bin/sh
echo "cmake $*" >>"$STUB_RECORD/calls"
if [ "$1" = --build ]; then
  cat "$STUB_RECORD/build-output"
  exit "$(cat "$STUB_RECORD/build-status" 2>/dev/null || echo 0)"
fi
while [ $# -gt 0 ]; do
  [ "$1" = -B ] && mkdir -p "$2" && : >"$2/build.ninja"
  shift
done
)sh";

// The stub ctest: records its arguments, the load around it and the sanitizer options;
// the run numbered STUB_CTEST_FAIL_AT prints a recorded failing run and ends with 8, and with
// STUB_CTEST_INTERRUPT it is interrupted as by Control+C instead.
const char* const stubCtest = R"sh(#!/bin/sh
n=$(( $(cat "$STUB_RECORD/ctest-runs" 2>/dev/null || echo 0) + 1 ))
echo $n >"$STUB_RECORD/ctest-runs"
# The load starts in the background: give it time to say that it runs.
if [ -n "${STUB_EXPECT_LOAD:-}" ]; then
  for i in $(seq 600); do [ -f "$STUB_RECORD/load" ] && break; sleep 0.05; done
fi
load=none
[ -f "$STUB_RECORD/load" ] && load=$(cat "$STUB_RECORD/load")
# A busy loop is a copy of ./test's shell: a child of it with its command line.
parent=$(ps -o args= -p "$PPID")
ps -o pid=,args= --ppid "$PPID" | while read -r pid args; do
  [ "$args" = "$parent" ] && echo "$pid"
done >"$STUB_RECORD/loop-pids"
cat "$STUB_RECORD/loop-pids" >>"$STUB_RECORD/busy-pids"
busy=$(wc -l <"$STUB_RECORD/loop-pids")
echo "ctest $* | load $load | busy loops $busy | asan ${ASAN_OPTIONS:-none}" >>"$STUB_RECORD/calls"
if [ "$n" = "${STUB_CTEST_FAIL_AT:-0}" ]; then
  if [ -n "${STUB_CTEST_INTERRUPT:-}" ]; then
    kill -INT "$PPID"
    exit 130
  fi
  cat "$STUB_RECORD/ctest-failing"
  exit 8
fi
printf 'Test project %s\n      Start  1: a\n1/1 Test  #1: a ....   Passed    0.01 sec\n\n100%% tests passed, 0 tests failed out of 1\n\nTotal Test time (real) =   0.01 sec\n' "$(pwd)"
)sh";

// The stub load: says it runs until it is stopped, and leaves its process number.
const char* const stubStressNg = R"sh(#!/bin/sh
echo "running $*" >"$STUB_RECORD/load"
echo $$ >>"$STUB_RECORD/busy-pids"
trap 'echo stopped >"$STUB_RECORD/load"; exit 0' TERM
while :; do sleep 1 & wait $!; done
)sh";

std::string recordedTestOutput(const std::string& name) {
    return cv::test::fileText(fs::path(CORVALEN_SOURCE_DIR) / "tests" / "scripts" / name);
}

// A copy of ./test and the scripts it runs, in a scratch folder, with the stubs first on the PATH.
class TestCommandCopy {
  public:
    TestCommandCopy() {
        const fs::path source = CORVALEN_SOURCE_DIR;
        fs::create_directories(repo() / "tools");
        fs::copy_file(source / "test", repo() / "test");
        fs::copy_file(source / "tools" / "setup.sh", repo() / "tools" / "setup.sh");
        fs::copy_file(source / "tools" / "progress", repo() / "tools" / "progress");
        cv::test::writeFile(repo() / "tools" / "packages.txt", "# nothing to install\n");
        cv::test::writeFile(stubs() / "cmake", stubCmake, true);
        cv::test::writeFile(stubs() / "ctest", stubCtest, true);
        cv::test::writeFile(stubs() / "nproc", "#!/bin/sh\necho 2\n", true);
        cv::test::writeFile(record() / "build-output", recordedTestOutput("ninja-output.txt"));
        cv::test::writeFile(record() / "ctest-failing", recordedTestOutput("ctest-output.txt"));
    }

    // A ./test that failed to stop its load must not leave it running: whatever of it still
    // runs from this copy is ended.
    ~TestCommandCopy() {
        std::istringstream pids(cv::test::fileText(record() / "busy-pids"));
        for (int pid; pids >> pid;) {
            const std::string commandLine = cv::test::fileText("/proc/" + std::to_string(pid) + "/cmdline");
            if (commandLine.find(scratch_.root().string()) != std::string::npos)
                kill(pid, SIGKILL);
        }
    }
    TestCommandCopy(const TestCommandCopy&) = delete;
    TestCommandCopy& operator=(const TestCommandCopy&) = delete;

    fs::path repo() const { return scratch_.root() / "repo"; }
    fs::path stubs() const { return scratch_.root() / "stubs"; }
    fs::path record() const { return scratch_.root() / "record"; }

    void withStressNg() { cv::test::writeFile(stubs() / "stress-ng", stubStressNg, true); }

    // A PATH where stress-ng cannot be found: the stubs and every program of the system but it.
    std::string pathWithoutStressNg() const {
        const fs::path system = scratch_.root() / "system";
        fs::create_directories(system);
        std::error_code ec;
        for (const char* folder : {"/usr/bin", "/bin"})
            for (const auto& entry : fs::directory_iterator(folder, ec))
                if (entry.path().filename() != "stress-ng")
                    fs::create_symlink(entry.path(), system / entry.path().filename(), ec);
        return stubs().string() + ":" + system.string();
    }

    mac::ChildResult run(std::vector<std::string> arguments,
                         std::map<std::string, std::optional<std::string>> environment = {}) const {
        mac::ChildProcess script;
        script.executable = (repo() / "test").string();
        script.arguments = std::move(arguments);
        const char* path = getenv("PATH");
        script.environment = {{"PATH", stubs().string() + ":" + (path ? path : "/usr/bin:/bin")},
                              {"STUB_RECORD", record().string()},
                              {"CORVALEN_JOBS", std::nullopt},
                              {"CORVALEN_QUIET_LOG", std::nullopt},
                              {"CORVALEN_TARGETS", std::nullopt},
                              {"ASAN_OPTIONS", std::nullopt}};
        for (auto& [name, value] : environment)
            script.environment[name] = value;
        script.timeLimit = 120;
        return script.run();
    }

    std::vector<std::string> calls(const std::string& program) const {
        std::vector<std::string> found;
        std::istringstream lines(cv::test::fileText(record() / "calls"));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(program + " "))
                found.push_back(line);
        return found;
    }
    std::string load() const { return cv::test::fileText(record() / "load"); }

  private:
    cv::test::ScratchFolder scratch_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Build progress and warnings, test progress, the failed test with its output, ctest's closing
// lines last, ctest's status; CORVALEN_JOBS reaches both the build and ctest, and arguments
// reach ctest.
TEST(TestCommand, ShowsProgressThenFailuresThenCtestsClosingLinesWithTheJobLimit) {
    TestCommandCopy copy;
    const std::string build = (copy.repo() / "build").string();
    auto result = copy.run({"-R", "Prefs"}, {{"CORVALEN_JOBS", "3"}, {"STUB_CTEST_FAIL_AT", "1"}});
    EXPECT_EQ(result.exitStatus, 8) << result.standardOutput << result.standardError;
    EXPECT_TRUE(contains(result.standardError, "warning: unused variable 'count'")) << result.standardError;
    EXPECT_TRUE(contains(result.standardError, "building 25/25 — " + build + "/build.log\n"))
        << result.standardError;
    const std::string& out = result.standardOutput;
    EXPECT_TRUE(out.starts_with("testing 10/27 — " + build + "/test.log\ntesting 20/27 — ")) << out;
    EXPECT_TRUE(contains(out, "***Failed    0.17 sec\n[ RUN      ] Prefs.Keeps\nPrefs.cpp:12: Failure\n"))
        << out;
    EXPECT_TRUE(
        out.ends_with("The following tests FAILED:\n\t 24 - fails (Failed)\n\t 27 - slow (Timeout)\n"
                      "Errors while running CTest\n"))
        << out;
    EXPECT_FALSE(contains(out, "Start ")) << out;
    auto cmake = copy.calls("cmake");
    ASSERT_EQ(cmake.size(), 2u);
    EXPECT_TRUE(contains(cmake[0], "-B " + build)) << cmake[0];
    EXPECT_FALSE(contains(cmake[0], "SANITIZE")) << cmake[0];
    EXPECT_TRUE(contains(cmake[1], "--build " + build + " -j 3")) << cmake[1];
    EXPECT_EQ(copy.calls("ctest"),
              std::vector<std::string>{
                  "ctest --test-dir " + build +
                  " --output-on-failure -j 3 --timeout 300 -R Prefs | load none | busy loops 0 | asan none"});
    EXPECT_TRUE(fs::exists(copy.repo() / "build" / "build.log"));
    EXPECT_TRUE(contains(cv::test::fileText(copy.repo() / "build" / "test.log"), "      Start 27: slow\n"));
}

// Every mode keeps its build folder, ctest's whole suite and the status; a failed build runs no
// test and says where its log is.
TEST(TestCommand, RunsTheWholeSuiteInEachModeAndStopsOnAFailedBuild) {
    {
        TestCommandCopy copy;
        auto result = copy.run({});
        EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
        EXPECT_TRUE(
            result.standardOutput.ends_with("100% tests passed, 0 tests failed out of 1\n\n"
                                            "Total Test time (real) =   0.01 sec\n"))
            << result.standardOutput;
        // Without CORVALEN_JOBS, as many jobs as cores (the stub says 2).
        EXPECT_EQ(copy.calls("ctest"),
                  std::vector<std::string>{
                      "ctest --test-dir " + (copy.repo() / "build").string() +
                      " --output-on-failure -j 2 --timeout 300 | load none | busy loops 0 | asan none"});
    }
    {
        TestCommandCopy copy;
        const std::string build = (copy.repo() / "build-sanitize").string();
        auto result = copy.run({"--sanitize"});
        EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
        auto cmake = copy.calls("cmake");
        ASSERT_EQ(cmake.size(), 2u);
        EXPECT_TRUE(contains(cmake[0], "-B " + build) && contains(cmake[0], "-DCORVALEN_SANITIZE=ON") &&
                    contains(cmake[0], "-DCORVALEN_BREAK_TABLE=ON"))
            << cmake[0];
        EXPECT_EQ(copy.calls("ctest"),
                  std::vector<std::string>{"ctest --test-dir " + build +
                                           " --output-on-failure -j 2 --timeout 300 | load none | busy loops "
                                           "0 | asan detect_leaks=1:abort_on_error=1"});
    }
    {
        TestCommandCopy copy;
        cv::test::writeFile(copy.record() / "build-status", "1\n");
        auto result = copy.run({});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(contains(result.standardError, "the build failed; its log is " +
                                                       (copy.repo() / "build" / "build.log").string()))
            << result.standardError;
        EXPECT_TRUE(copy.calls("ctest").empty());
    }
    {
        TestCommandCopy copy;
        auto result = copy.run({"--loaded", "none"});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_TRUE(contains(result.standardError, "--loaded takes the number of runs"))
            << result.standardError;
        EXPECT_TRUE(copy.calls("cmake").empty());
    }
}

// --loaded N: the load runs through every run, N passing runs end with 0, the first failure ends
// it with ctest's status, and the load is stopped in every case, Control+C included.
TEST(TestCommand, LoadedRunsTheSuiteUnderStressNgUntilTheFirstFailure) {
    struct Case {
        const char* runs;
        const char* failAt;
        const char* interrupt;
        int status;
        size_t ctestRuns;
        const char* lastWord;
    };
    const Case cases[] = {
        {"3", "0", "", 0, 3, "./test --loaded: all 3 runs passed\n"},
        {"5", "2", "", 8, 2, "./test --loaded: run 2 of 5 failed\n"},
        {"5", "3", "yes", 130, 3, "run 3 of 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--loaded ") + c.runs + ", failing at " + c.failAt);
        TestCommandCopy copy;
        copy.withStressNg();
        auto result = copy.run({"--loaded", c.runs}, {{"STUB_EXPECT_LOAD", "1"},
                                                      {"STUB_CTEST_FAIL_AT", c.failAt},
                                                      {"STUB_CTEST_INTERRUPT", c.interrupt}});
        EXPECT_EQ(result.exitStatus, c.status) << result.standardOutput << result.standardError;
        auto ctest = copy.calls("ctest");
        EXPECT_EQ(ctest.size(), c.ctestRuns);
        for (const auto& call : ctest)
            EXPECT_TRUE(contains(call, "| load running --cpu 2 --quiet |")) << call;
        EXPECT_EQ(copy.load(), "stopped\n");
        EXPECT_TRUE(result.standardOutput.starts_with("load: stress-ng --cpu 2\nrun 1 of "))
            << result.standardOutput;
        EXPECT_TRUE(contains(result.standardOutput, c.lastWord)) << result.standardOutput;
        EXPECT_TRUE(result.standardOutput.ends_with("load stopped\n")) << result.standardOutput;
    }
}

// Without stress-ng, one busy loop per core is the load, and none outlives ./test.
TEST(TestCommand, LoadedFallsBackToABusyLoopPerCoreAndEndsThem) {
    TestCommandCopy copy;
    auto result =
        copy.run({"--loaded", "3"}, {{"PATH", copy.pathWithoutStressNg()}, {"STUB_CTEST_FAIL_AT", "2"}});
    EXPECT_EQ(result.exitStatus, 8) << result.standardOutput << result.standardError;
    EXPECT_TRUE(result.standardOutput.starts_with("load: 2 busy loops (stress-ng is not installed)\n"))
        << result.standardOutput;
    auto ctest = copy.calls("ctest");
    ASSERT_EQ(ctest.size(), 2u);
    for (const auto& call : ctest)
        EXPECT_TRUE(contains(call, "| load none | busy loops 2 |")) << call;
    std::istringstream pids(cv::test::fileText(copy.record() / "busy-pids"));
    int count = 0;
    for (int pid; pids >> pid; ++count)
        EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "busy loop " << pid << " still runs";
    EXPECT_EQ(count, 4);
}

}  // namespace
