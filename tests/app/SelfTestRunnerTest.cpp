// The runner's --self-test: Corvalen's own self-test as the end-to-end gate, and the restore
// journal a crashed run leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"

namespace {

namespace fs = std::filesystem;

mac::ChildResult runner(std::vector<std::string> arguments) {
    mac::ChildProcess child;
    child.executable = std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim";
    child.arguments = std::move(arguments);
    child.timeLimit = 120;
    return child.run();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::optional<mac::PrefValue::Dictionary> prefsOf(const fs::path& home) {
    auto value = mac::sim::decodePlist(readFile(home / "Library" / "Preferences" / "com.corvalen.mac.plist"));
    if (!value || !value->asDictionary())
        return std::nullopt;
    return *value->asDictionary();
}

TEST(SelfTestRunner, RunsTheSelfTestAndPassesOnlyWhenEveryLineDoes) {
    auto result = runner({"--self-test"});
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    const std::string& out = result.standardOutput;
    EXPECT_NE(out.find("\nCorvalen self-test, "), std::string::npos) << out;
    EXPECT_NE(out.find("\nAccessibility: true, event tap: true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nDONE\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" passed, 0 failed\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nFAIL  "), std::string::npos) << out;
}

TEST(SelfTestRunner, ACrashedRunIsPutBackAtTheNextLaunchAndABadJournalSetAside) {
    mac::sim::TemporaryHome home;
    const fs::path root = home.root();
    const fs::path journal =
        root / "Library" / "Application Support" / "Corvalen" / "Corvalen-selftest-journal.json";

    // The process ends right after "DONE", before the run has put anything back.
    auto crashed = runner({"--self-test", "--home", root.string(), "--crash-after-lines", "3"});
    EXPECT_EQ(crashed.exitStatus, 3) << crashed.standardError;
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(fs::status(journal).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const auto atCrash = prefsOf(root);
    ASSERT_TRUE(atCrash);

    // What the crash left changed: a switch the run turned on, and a key of its own.
    auto changed = *atCrash;
    changed.insert_or_assign("homeEnd", mac::PrefValue(!changed.count("homeEnd")));
    changed.insert_or_assign("leftByTheRun", mac::PrefValue("x"));
    std::ofstream(root / "Library" / "Preferences" / "com.corvalen.mac.plist",
                  std::ios::binary | std::ios::trunc)
        << mac::sim::encodePlist(mac::PrefValue(changed)).value();

    auto next = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    EXPECT_EQ(next.exitStatus, 0) << next.standardError;
    EXPECT_FALSE(fs::exists(journal));
    auto restored = prefsOf(root);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->count("leftByTheRun"));
    EXPECT_EQ(restored->count("homeEnd"), atCrash->count("homeEnd"));

    // A journal that cannot be read is set aside and nothing of it applied.
    fs::create_directories(journal.parent_path());
    std::ofstream(journal) << "{\"format\": 1, \"appDomain\": [\"dict\", 12]}";
    auto prefs = *restored;
    prefs.insert_or_assign("keptAsItIs", mac::PrefValue(true));
    std::ofstream(root / "Library" / "Preferences" / "com.corvalen.mac.plist",
                  std::ios::binary | std::ios::trunc)
        << mac::sim::encodePlist(mac::PrefValue(prefs)).value();
    auto third = runner({"--home", root.string(), "--headless", "--virtual-time", "--run-for", "1"});
    EXPECT_EQ(third.exitStatus, 0) << third.standardError;
    EXPECT_FALSE(fs::exists(journal));
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(journal.parent_path()))
        setAside |=
            entry.path().filename().string().starts_with("Corvalen-selftest-journal.json.unreadable-");
    EXPECT_TRUE(setAside);
    EXPECT_TRUE(prefsOf(root)->count("keptAsItIs"));
}

}  // namespace
