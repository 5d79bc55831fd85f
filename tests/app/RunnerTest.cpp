// The program behind ./corvalen: it boots the simulated Mac, starts Corvalen and can leave a
// picture of the screen behind, headless and in virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"
#include "tests/support/FileText.h"

namespace {

namespace fs = std::filesystem;

TEST(Runner, StartsCorvalenHeadlessAndWritesTheScreen) {
    mac::sim::TemporaryHome home;
    fs::create_directories(home.root() / "Desktop");
    std::ofstream(home.root() / "Desktop" / "Notes.txt") << "hello";
    fs::path picture = home.root() / "screen.png";

    const mac::Date started = mac::RealClock().now();
    mac::ChildProcess runner;
    runner.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    runner.arguments = {"--home",         home.root().string(), "--headless",
                        "--virtual-time", "--screenshot",       picture.string()};
    runner.timeLimit = 120;
    auto result = runner.run();
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("its home folder is " + home.root().string()), std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("Screenshot written to " + picture.string()), std::string::npos);

    // A PNG of the whole screen at twice the point size.
    std::ifstream png(picture, std::ios::binary);
    char header[24] = {};
    ASSERT_TRUE(png.read(header, sizeof header));
    EXPECT_EQ(std::string(header + 1, 3), "PNG");
    auto be32 = [&](int at) {
        auto b = reinterpret_cast<unsigned char*>(header + at);
        return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    EXPECT_GT(be32(16), 1000);  // width in pixels
    EXPECT_GT(be32(20), 600);   // height

    // Corvalen wrote its first-run settings into the simulated home, not anywhere else; the
    // virtual clock started at the real time, so the date it saved is not in the future.
    const fs::path plist = home.root() / "Library" / "Preferences" / "com.corvalen.mac.plist";
    std::ifstream in(plist, std::ios::binary);
    auto prefs = mac::sim::decodePlist(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(prefs && prefs->asDictionary());
    auto since = prefs->asDictionary()->at("usageSince").asDate();
    ASSERT_TRUE(since);
    EXPECT_GE(since->sinceEpoch, started.sinceEpoch - 1);
    EXPECT_LE(since->sinceEpoch, mac::RealClock().now().sinceEpoch + 1);
}

mac::ChildResult runRunner(std::vector<std::string> arguments, double limit = 60) {
    mac::ChildProcess runner;
    runner.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    runner.arguments = std::move(arguments);
    runner.timeLimit = limit;
    return runner.run();
}

TEST(Runner, RefusesBadOptionsWithTheUsage) {
    struct Row {
        std::vector<std::string> arguments;
        std::string said;
    } rows[] = {
        {{"--run-for", "soon"}, "--run-for"}, {{"--hedless"}, "unknown option --hedless"},
        {{"--uninstall"}, "after --"},        {{"--grant", "accessibility,camera"}, "camera"},
        {{"--home"}, "needs a value"},
    };
    for (const Row& row : rows) {
        auto result = runRunner(row.arguments);
        EXPECT_EQ(result.exitStatus, 64) << row.said;
        EXPECT_NE(result.standardError.find(row.said), std::string::npos) << result.standardError;
        EXPECT_NE(result.standardError.find("Usage: corvalen-sim"), std::string::npos);
    }
}

TEST(Runner, SaysWhyAHomeOrAScreenshotCannotBeUsed) {
    mac::sim::TemporaryHome scratch;
    const fs::path file = scratch.root() / "a-file";
    std::ofstream(file) << "x";
    auto result = runRunner({"--home", file.string(), "--headless"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("is a file"), std::string::npos) << result.standardError;

    const fs::path home = scratch.root() / "home";
    result = runRunner({"--home", home.string(), "--headless", "--virtual-time", "--screenshot",
                        (scratch.root() / "missing" / "shot.png").string()},
                       120);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.standardError.find("cannot write the screenshot"), std::string::npos)
        << result.standardError;
}

// A run without a display says so once and runs headless; SIGTERM then ends it cleanly: Corvalen's
// terminate path saves its preferences, a second runner on the same home is refused meanwhile,
// and the notification socket goes with the process.
TEST(Runner, RefusesASecondRunnerAndQuitsCleanlyOnSigterm) {
    mac::sim::TemporaryHome scratch;
    const fs::path home = scratch.root() / "home";
    const fs::path out = scratch.root() / "out.txt", err = scratch.root() / "err.txt";
    const std::string runner = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    const std::string script =
        "env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" --home \"$1\" >\"$2\" 2>\"$3\" & pid=$!; "
        "for i in $(seq 100); do grep -q booted \"$2\" && break; sleep 0.1; done; "
        "\"$0\" --home \"$1\" --headless; echo second=$?; "
        "kill -TERM $pid; wait $pid; echo first=$?";
    mac::ChildResult result;
    mac::ChildProcess shell;
    shell.executable = "/bin/sh";
    shell.arguments = {"-c", script, runner, home.string(), out.string(), err.string()};
    shell.timeLimit = 120;
    result = shell.run();
    EXPECT_NE(result.standardOutput.find("second=1"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("first=0"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardError.find("already running"), std::string::npos) << result.standardError;
    std::ifstream errors(err);
    std::string firstLine;
    std::getline(errors, firstLine);
    EXPECT_NE(firstLine.find("no display"), std::string::npos) << firstLine;
    // Headless and open-ended, it says how long it runs and how to see the screen.
    const std::string said = cv::test::fileText(out);
    EXPECT_NE(said.find("until Control+C"), std::string::npos) << said;
    EXPECT_NE(said.find("--screenshot PATH writes a picture"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(home / "Library" / "Preferences" / "com.corvalen.mac.plist"));
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(home / ".session" / "notifications", ec) || ec);
    // The new home got its first-boot documents.
    EXPECT_TRUE(fs::exists(home / "Documents" / "Try Corvalen.txt"));
}

}  // namespace
