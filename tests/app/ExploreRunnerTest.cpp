// The runner's --explore: Corvalen's UI explorer as an end-to-end gate, in the light and in the
// dark appearance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

class ExploreRunner : public ::testing::TestWithParam<const char*> {};

TEST_P(ExploreRunner, WalksEveryWindowWithoutAProblemAndLeavesItsPictures) {
    std::string pattern = (fs::temp_directory_path() / "corvalen-explore.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;

    mac::ChildProcess child;
    child.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    child.arguments = {"--explore", "--home", home.string(), "--appearance", GetParam()};
    // Generous: the run is virtual time, but the machine may be busy with every other test.
    child.timeLimit = 280;
    const auto result = child.run();
    EXPECT_TRUE(result.succeeded()) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("\nDONE · 0 problem(s)\n"), std::string::npos)
        << result.standardOutput;

    const fs::path pictures = home / "Library" / "Logs" / "Corvalen-explore";
    std::vector<std::string> missing;
    for (const char* name : {"settings-general",
                             "settings-finder",
                             "settings-keyboard-mouse",
                             "settings-windows",
                             "settings-shortcuts",
                             "settings-my-usage",
                             "settings-software-update",
                             "settings-help",
                             "settings-feedback",
                             "taskmanager-processes",
                             "taskmanager-performance",
                             "taskmanager-startup",
                             "taskmanager-settings",
                             "about",
                             "what-s-new",
                             "welcome-welcome",
                             "welcome-permission",
                             "welcome-try-it",
                             "welcome-done",
                             "review-form"})
        // Every window is pictured in both appearances, whichever the run started in.
        for (const char* appearance : {"-light", "-dark"})
            if (!fs::exists(pictures / (std::string(name) + appearance + ".png")))
                missing.push_back(std::string(name) + appearance);
    // Sizes are tried in the run's own appearance only.
    const std::string smallest = std::string("taskmanager-processes-") + GetParam() + "-smallest";
    if (!fs::exists(pictures / (smallest + ".png")))
        missing.push_back(smallest);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    std::error_code ec;
    fs::remove_all(home, ec);
}

INSTANTIATE_TEST_SUITE_P(Appearances, ExploreRunner, ::testing::Values("light", "dark"));

}  // namespace
