// tools/progress over recorded ninja and ctest output: one progress line, the log kept whole,
// and everything a person must see (warnings, failed tests, ctest's closing lines) shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ChildProcess.h"
#include "tests/scripts/ScriptRun.h"
#include "tests/support/FileText.h"

namespace {

namespace fs = std::filesystem;

std::string progressScript() {
    return std::string(CORVALEN_SOURCE_DIR) + "/tools/progress";
}
std::string recordedOutput(const std::string& name) {
    return cv::test::fileText(fs::path(CORVALEN_SOURCE_DIR) / "tests" / "scripts" / name);
}

// Runs the filter over `input`, off a terminal.
mac::ChildResult filterOffTerminal(const std::string& mode, const fs::path& log, const std::string& input) {
    mac::ChildProcess filter;
    filter.executable = progressScript();
    filter.arguments = {mode, log.string()};
    filter.standardInput = input;
    filter.timeLimit = 60;
    return filter.run();
}

TEST(ProgressFilter, ShowsEveryTenthBuildStepAndTheWarningsOffATerminal) {
    cv::test::ScratchFolder scratch;
    const fs::path log = scratch.root() / "build" / "build.log";
    const std::string input = recordedOutput("ninja-output.txt");
    ASSERT_FALSE(input.empty());
    auto result = filterOffTerminal("build", log, input);
    ASSERT_TRUE(result.succeeded()) << result.standardError;
    const std::string at = " — " + log.string() + "\n";
    EXPECT_EQ(result.standardOutput,
              "/home/dev/corvalen/main/core/Menu.cpp: In member function 'void cv::Menu::rebuild()':\n"
              "/home/dev/corvalen/main/core/Menu.cpp:42:9: warning: unused variable 'count' "
              "[-Wunused-variable]\n"
              "   42 |     int count = 0;\n"
              "      |         ^~~~~\n"
              "building 10/25" +
                  at + "building 20/25" + at + "building 25/25" + at);
    EXPECT_EQ(cv::test::fileText(log), input);
}

// A failed build shows the failed command, the compiler's error and ninja's last word; the
// routine lines (nothing to do, CMake re-running) are left out.
TEST(ProgressFilter, ShowsAFailedBuildStepWithItsError) {
    cv::test::ScratchFolder scratch;
    const fs::path log = scratch.root() / "build.log";
    const std::string failure =
        "FAILED: CMakeFiles/corvalen_app.dir/main/core/Menu.cpp.o\n"
        "/usr/bin/c++ -c /home/dev/corvalen/main/core/Menu.cpp\n"
        "/home/dev/corvalen/main/core/Menu.cpp:42:5: error: 'count' was not declared in this scope\n"
        "ninja: build stopped: subcommand failed.\n";
    auto result =
        filterOffTerminal("build", log,
                          "[1/3] Re-running CMake...\n"
                          "-- Configuring done (0.5s)\n"
                          "-- Generating done (0.1s)\n"
                          "[2/3] Building CXX object CMakeFiles/corvalen_app.dir/main/core/Menu.cpp.o\n" +
                              failure);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, failure);
    result = filterOffTerminal("build", log, "ninja: no work to do.\n");
    EXPECT_EQ(result.standardOutput, "");
}

// A test run: every tenth test, then each test that did not pass with its output, then ctest's
// closing lines, last and whole. Skipped and disabled tests are not failures.
TEST(ProgressFilter, ShowsEachFailedTestWithItsOutputThenCtestsClosingLines) {
    cv::test::ScratchFolder scratch;
    const fs::path log = scratch.root() / "test.log";
    const std::string input = recordedOutput("ctest-output.txt");
    ASSERT_FALSE(input.empty());
    auto result = filterOffTerminal("test", log, input);
    ASSERT_TRUE(result.succeeded());
    const std::string at = " — " + log.string() + "\n";
    const std::string closing = input.substr(input.find("\n\n92% tests passed"));
    EXPECT_EQ(result.standardOutput,
              "testing 10/27" + at + "testing 20/27" + at +
                  "25/27 Test #24: fails ............................***Failed    0.17 sec\n"
                  "[ RUN      ] Prefs.Keeps\n"
                  "Prefs.cpp:12: Failure\n"
                  "\n"
                  "Expected: 1\n"
                  "\n"
                  "27/27 Test #27: slow .............................***Timeout   1.02 sec\n" +
                  closing);
    EXPECT_EQ(cv::test::fileText(log), input);
}

// On a terminal the line is rewritten in place at every step and ended before anything else is
// shown, so a warning never lands inside it. The log's name is shown from the working folder.
TEST(ProgressFilter, RewritesOneLineInPlaceOnATerminal) {
    cv::test::ScratchFolder scratch;
    const fs::path input = scratch.root() / "ninja.txt";
    cv::test::writeFile(input, recordedOutput("ninja-output.txt"));
    mac::ChildProcess terminal;
    terminal.executable = "/usr/bin/script";
    terminal.arguments = {"-qec", "\"$FILTER\" build build/build.log <\"$INPUT\"", "/dev/null"};
    terminal.environment = {{"FILTER", progressScript()}, {"INPUT", input.string()}};
    terminal.workingDirectory = scratch.root().string();
    terminal.timeLimit = 60;
    auto result = terminal.run();
    ASSERT_TRUE(result.succeeded()) << result.standardOutput << result.standardError;
    const std::string& out = result.standardOutput;
    // The terminal turns each line break into a carriage return and a line feed.
    for (int step = 1; step <= 25; ++step)
        EXPECT_NE(out.find("\rbuilding " + std::to_string(step) + "/25 — build/build.log\x1b[K"),
                  std::string::npos)
            << step;
    EXPECT_NE(out.find("building 7/25 — build/build.log\x1b[K\r\n/home/dev/corvalen/main/core/Menu.cpp: In"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("      |         ^~~~~\r\n\rbuilding 8/25"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("building 25/25 — build/build.log\x1b[K\r\n")) << out;
    // Only the warning and the last step end a line.
    size_t lineEnds = 0;
    for (char c : out)
        lineEnds += c == '\n';
    EXPECT_EQ(lineEnds, 6u) << out;
    EXPECT_TRUE(fs::exists(scratch.root() / "build" / "build.log"));
}

}  // namespace
