// The program behind ./corvalen: it boots the simulated Mac, starts Corvalen and can leave a
// picture of the screen behind, headless and in virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ChildProcess.h"
#include "platform/sim/SimHome.h"

namespace {

namespace fs = std::filesystem;

TEST(Runner, StartsCorvalenHeadlessAndWritesTheScreen) {
    mac::sim::TemporaryHome home;
    fs::create_directories(home.root() / "Desktop");
    std::ofstream(home.root() / "Desktop" / "Notes.txt") << "hello";
    fs::path picture = home.root() / "screen.png";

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

    // Corvalen wrote its first-run settings into the simulated home, not anywhere else.
    EXPECT_TRUE(fs::exists(home.root() / "Library" / "Preferences" / "com.corvalen.mac.plist"));
}

TEST(Runner, RefusesBadOptions) {
    mac::ChildProcess runner;
    runner.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    runner.arguments = {"--run-for", "soon"};
    runner.timeLimit = 60;
    auto result = runner.run();
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.standardError.find("--run-for"), std::string::npos);
}

}  // namespace
