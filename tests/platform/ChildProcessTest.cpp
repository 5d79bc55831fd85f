#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ChildProcess.h"
#include "platform/RunLoop.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/ToolPaths.h"
#include "tests/support/FileText.h"

namespace fs = std::filesystem;

namespace {

using cv::test::fileText;

// True when the process is gone or only waits to be reaped.
bool processEnded(const std::string& pid) {
    std::string stat = fileText("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0);
}

}  // namespace

TEST(ChildProcess, CapturesOutputAndExitStatus) {
    struct Row {
        mac::ChildProcess child;
        int exitStatus;
        std::string out, err;
    } rows[] = {
        {{.executable = "/bin/sh", .arguments = {"-c", "printf out; printf err >&2; exit 3"}},
         3,
         "out",
         "err"},
        {{.executable = "/bin/sh",
          .arguments = {"-c", "printf out; printf err >&2"},
          .standardError = mac::ChildOutput::discard},
         0,
         "out",
         ""},
        {{.executable = "/bin/cat", .standardInput = std::string("in\0put", 6)},
         0,
         std::string("in\0put", 6),
         ""},
        {{.executable = "/bin/cat", .standardInput = std::string(1 << 20, 'x')},
         0,
         std::string(1 << 20, 'x'),
         ""},
        {{.executable = "/bin/sh",
          .arguments = {"-c", "printf \"$CV_SET|${CV_GONE-unset}\""},
          .environment = {{"CV_SET", "yes"}, {"CV_GONE", std::nullopt}}},
         0,
         "yes|unset",
         ""},
        {{.executable = "/bin/pwd", .workingDirectory = "/usr"}, 0, "/usr\n", ""},
        {{.executable = "/bin/true", .standardInput = std::string(1 << 20, 'x')}, 0, "", ""},
    };
    ::setenv("CV_GONE", "present", 1);
    for (const auto& row : rows) {
        mac::ChildResult result = row.child.run();
        SCOPED_TRACE(row.child.executable + " " +
                     (row.child.arguments.empty() ? "" : row.child.arguments.back()));
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, row.exitStatus);
        EXPECT_EQ(result.standardOutput, row.out);
        EXPECT_EQ(result.standardError, row.err);
    }
}

TEST(ChildProcess, ProgramThatCannotStartAnswersNotStarted) {
    for (const char* path : {"/nonexistent/tool", "/etc/hostname", ""}) {
        mac::ChildResult result = mac::ChildProcess{.executable = path}.run();
        EXPECT_FALSE(result.started) << path;
        EXPECT_FALSE(result.exitStatus) << path;
    }
}

TEST(ChildProcess, HostileArgumentsArriveVerbatim) {
    const fs::path marker = fs::temp_directory_path() / ("corvalen-injected-" + std::to_string(::getpid()));
    const std::vector<std::string> hostile = {"two words",
                                              "'single'",
                                              "\"double\"",
                                              "$(touch " + marker.string() + ")",
                                              "`touch " + marker.string() + "`",
                                              "; touch " + marker.string(),
                                              "$HOME",
                                              "*",
                                              "back\\slash",
                                              "line\nfeed",
                                              "-n",
                                              ""};
    std::vector<std::string> arguments{"%s\\0"};
    arguments.insert(arguments.end(), hostile.begin(), hostile.end());
    mac::ChildResult result =
        mac::ChildProcess{.executable = "/usr/bin/printf", .arguments = arguments}.run();
    std::string expected;
    for (const auto& text : hostile)
        expected += text + '\0';
    EXPECT_EQ(result.standardOutput, expected);

    // Through the shell too, when the data is passed as arguments rather than in the script.
    result = mac::ChildProcess{.executable = "/bin/sh",
                               .arguments = {"-c", "printf '%s\\0' \"$0\" \"$@\"", hostile[3], hostile[5]}}
                 .run();
    EXPECT_EQ(result.standardOutput, hostile[3] + '\0' + hostile[5] + '\0');
    EXPECT_FALSE(fs::exists(marker));
}

TEST(ChildProcess, TimeLimitKillsTheChildAndWhatItStarted) {
    mac::ChildResult result =
        mac::ChildProcess{.executable = "/bin/sleep", .arguments = {"30"}, .timeLimit = 0.2}.run();
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.signal, SIGKILL);

    // A shell whose background child holds the output pipe: both end at the limit. On a busy
    // machine the limit can come before the shell has started its child; the limit then grows
    // until the shell got that far.
    std::string grandchild;
    for (double limit = 0.3; grandchild.empty() && limit < 40; limit *= 2) {
        result =
            mac::ChildProcess{
                .executable = "/bin/sh", .arguments = {"-c", "sleep 30 & echo $!; wait"}, .timeLimit = limit}
                .run();
        EXPECT_TRUE(result.timedOut);
        grandchild = result.standardOutput.substr(0, result.standardOutput.find('\n'));
    }
    ASSERT_FALSE(grandchild.empty());
    for (int i = 0; i < 500 && !processEnded(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(processEnded(grandchild)) << "the background sleep outlived the time limit";
}

TEST(ChildProcess, ExitedChildIsNotWaitedForBeyondItsOwnEnd) {
    // The child leaves a daemon holding its output pipe; its own output still comes back.
    mac::ChildResult result =
        mac::ChildProcess{
            .executable = "/bin/sh", .arguments = {"-c", "(sleep 30 &) ; echo done"}, .timeLimit = 20}
            .run();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "done\n");
}

TEST(ChildProcess, CapturedOutputIsCutAtTheCapAndSaysSo) {
    const size_t cap = mac::ChildProcess::maxCapturedBytes;
    auto result = mac::ChildProcess{.executable = "/bin/sh",
                                    .arguments = {"-c", "head -c " + std::to_string(cap + 3'000'000) +
                                                            " /dev/zero; printf done >&2"},
                                    .timeLimit = 60}
                      .run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput.size(), cap);
    EXPECT_TRUE(result.standardOutputCut);
    EXPECT_EQ(result.standardError, "done");
    EXPECT_FALSE(result.standardErrorCut);
}

TEST(ToolPaths, MacToolsMapToTheSimulatedOnesOthersRunAsGiven) {
    const std::string tools = CORVALEN_TOOLS_DIR;
    struct Row {
        std::string mac, runs;
    } rows[] = {
        {"/usr/bin/defaults", tools + "/defaults"}, {"/usr/bin/pluginkit", tools + "/pluginkit"},
        {"/usr/bin/tccutil", tools + "/tccutil"},   {"/usr/bin/open", tools + "/open"},
        {"/usr/bin/pgrep", "/usr/bin/pgrep"},       {"/bin/sh", "/bin/sh"},
        {"/usr/bin/opener", "/usr/bin/opener"},     {"pluginkit", "pluginkit"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mac::sim::resolvedExecutable(row.mac), row.runs) << row.mac;

    const std::string open = mac::sim::shellQuoted(tools + "/open");
    struct Script {
        std::string in, out;
    } scripts[] = {
        {"sleep 1; /usr/bin/open \"$0\"", "sleep 1; " + open + " \"$0\""},
        {"/usr/bin/open x|/usr/bin/pluginkit -m",
         open + " x|" + mac::sim::shellQuoted(tools + "/pluginkit") + " -m"},
        {"echo /usr/bin/opener /usr/bin/open.d \"/usr/bin/open\"",
         "echo /usr/bin/opener /usr/bin/open.d \"/usr/bin/open\""},
    };
    for (const auto& script : scripts)
        EXPECT_EQ(mac::sim::scriptForSimulatedShell(script.in), script.out) << script.in;
}

class ChildProcessOnTheRunLoop : public ::testing::Test {
  protected:
    mac::RunLoop& loop_ = mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
};

// While a real child runs, virtual time follows the wall clock instead of jumping to the next
// timer: a child that sleeps 0.3 seconds finishes before a 1-second timer fires.
TEST_F(ChildProcessOnTheRunLoop, RealChildHoldsVirtualTimeBackUntilItEnds) {
    const auto testThread = std::this_thread::get_id();
    std::vector<std::string> order;
    loop_.scheduleTimer(1.0, false, [&](mac::Timer&) { order.push_back("timer"); });
    std::optional<mac::ChildResult> result;
    mac::ChildProcess{.executable = "/bin/sleep", .arguments = {"0.3"}}.runAsync([&](mac::ChildResult r) {
        EXPECT_EQ(std::this_thread::get_id(), testThread);
        order.push_back("child");
        result = std::move(r);
    });
    EXPECT_EQ(loop_.pendingRealWork(), 1);
    loop_.runUntil([&] { return order.size() == 2; }, 60);
    EXPECT_EQ(order, (std::vector<std::string>{"child", "timer"}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitStatus, 0);
    EXPECT_EQ(loop_.pendingRealWork(), 0);
}

TEST_F(ChildProcessOnTheRunLoop, WithoutAChildVirtualTimeJumpsToTheTimer) {
    bool fired = false;
    loop_.scheduleTimer(30.0, false, [&](mac::Timer&) { fired = true; });
    EXPECT_TRUE(loop_.runUntil([&] { return fired; }, 60));
}
