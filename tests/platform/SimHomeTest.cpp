/*
 * Checks what booting a simulated home leaves on disk and what the bundle and folder lookups then
 * answer from it. The fixture writes a small resources folder and boots a temporary home from it;
 * the tests read the result through FileLocations and Bundle::main(). Some then damage or add
 * files and call bootHome on the same root again, to see what is kept and what is restored. The
 * last test needs no home and covers the launch arguments.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/Bundle.h"
#include "platform/FileLocations.h"
#include "platform/LaunchArguments.h"
#include "platform/sim/SimHome.h"
#include "tests/support/FileText.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, since opening a stream does not; a file already there is
// replaced, and an empty text still leaves an empty file.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A home booted with a resources folder of the test's own.
class SimHomeTest : public ::testing::Test {
  protected:
    // The process id keeps test programs running at the same time out of each other's folder. The
    // .stamp file is there to be left out: a later test checks that it does not reach the bundle.
    static fs::path makeResources() {
        fs::path resources = fs::temp_directory_path() / ("corvalen-resources-" + std::to_string(::getpid()));
        writeFile(resources / "WhatsNew.txt", "1.0\n");
        writeFile(resources / "NewItem-Blank.rtf", "{\\rtf1}");
        writeFile(resources / ".stamp", "");
        return resources;
    }
    // Must stay declared before temp_, because members are initialised in declaration order and
    // temp_ boots from this path.
    fs::path resources_ = makeResources();
    mac::sim::TemporaryHome temp_{resources_};
    ~SimHomeTest() override { fs::remove_all(resources_); }
};

}  // namespace

TEST_F(SimHomeTest, LaysOutTheUsersFoldersInsideTheHomeOnly) {
    const fs::path root = temp_.root();
    EXPECT_EQ(mac::FileLocations::home(), root);
    EXPECT_STREQ(std::getenv("CORVALEN_HOME"), root.c_str());
    for (const fs::path& folder :
         {mac::FileLocations::desktop(), mac::FileLocations::documents(), mac::FileLocations::downloads(),
          mac::FileLocations::applications(), mac::FileLocations::logs(), mac::FileLocations::preferences(),
          mac::FileLocations::applicationSupport(), mac::FileLocations::caches(),
          mac::FileLocations::launchAgents()}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        // For a folder outside the root the relative path would begin with "..", while
        // root/Library/Logs gives "Library".
        EXPECT_EQ(fs::relative(folder, root).begin()->string().find(".."), std::string::npos) << folder;
    }
    EXPECT_EQ(mac::FileLocations::logs(), root / "Library" / "Logs");
    EXPECT_EQ(mac::FileLocations::applicationSupport(), root / "Library" / "Application Support");

    struct stat info {};
    ASSERT_EQ(::stat(temp_.home().session().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SimHomeTest, MainBundleAnswersItsInformationAndResources) {
    const mac::Bundle& bundle = mac::Bundle::main();
    EXPECT_EQ(bundle.bundlePath(), temp_.root() / "Applications" / "Corvalen.app");
    EXPECT_EQ(bundle.identifier(), "com.corvalen.mac");
    EXPECT_EQ(bundle.shortVersion(), CORVALEN_VERSION);
    EXPECT_EQ(bundle.version(), mac::sim::SimHome::appBuild);
    EXPECT_EQ(bundle.infoString("NoSuchKey"), std::nullopt);
    // The update framework's system-profile setting is a Boolean, and off; a text is no Boolean.
    EXPECT_EQ(bundle.infoBoolean("CVEnableSystemProfiling"), false);
    // No value and false are different answers: a missing key or one of another type gives
    // nullopt, so callers can tell a setting that is off from one that is absent.
    EXPECT_EQ(bundle.infoBoolean("CFBundleIdentifier"), std::nullopt);
    EXPECT_EQ(bundle.infoString("CVEnableSystemProfiling"), std::nullopt);

    EXPECT_EQ(bundle.pathForResource("WhatsNew", "txt"), bundle.resourcesPath() / "WhatsNew.txt");
    EXPECT_EQ(bundle.pathForResource("NewItem-Blank", "rtf"), bundle.resourcesPath() / "NewItem-Blank.rtf");
    // Near misses: a wrong type, a missing name, a path that climbs out of the resources folder
    // towards the bundle's Info.plist, and an empty name.
    for (auto [name, type] : std::initializer_list<std::pair<const char*, const char*>>{
             {"WhatsNew", "md"}, {"Missing", "txt"}, {"../Info", "plist"}, {"", ""}})
        EXPECT_EQ(bundle.pathForResource(name, type), std::nullopt) << name << "." << type;
    EXPECT_FALSE(fs::exists(bundle.resourcesPath() / ".stamp")) << "hidden build files stay out";

    ASSERT_TRUE(bundle.builtInPlugInsPath());
    const mac::Bundle extension(*bundle.builtInPlugInsPath() / "Pellory.appex");
    EXPECT_EQ(extension.identifier(), "com.corvalen.mac.FinderExtension");
}

TEST_F(SimHomeTest, TheExtensionsExecutableIsACopyThatSharesNothingWithTheBuild) {
    const fs::path built = fs::path(CORVALEN_BUILD_DIR) / "Pellory";
    if (!fs::is_regular_file(built))
        GTEST_SKIP() << "the extension is not built";
    const fs::path installed =
        *mac::Bundle::main().builtInPlugInsPath() / "Pellory.appex" / "Contents" / "MacOS" / "Pellory";
    auto readAll = [](const fs::path& p) { return cv::test::fileText(p); };
    const std::string builtBytes = readAll(built);
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(built.c_str(), &a), 0);
    // lstat does not follow links, so a symbolic link would fail the regular-file check below.
    // Equal device and inode numbers would mean a hard link to the build's file.
    ASSERT_EQ(::lstat(installed.c_str(), &b), 0);
    EXPECT_TRUE(S_ISREG(b.st_mode));
    EXPECT_FALSE(a.st_dev == b.st_dev && a.st_ino == b.st_ino);
    EXPECT_EQ(b.st_nlink, 1u);
    EXPECT_TRUE(b.st_mode & S_IXUSR);
    EXPECT_EQ(readAll(installed), builtBytes);

    // Saving over it in place, as an editor may, leaves the build's file as it was.
    std::ofstream(installed, std::ios::binary | std::ios::trunc) << "saved from an editor";
    EXPECT_EQ(readAll(built), builtBytes);

    // A home laid out by an older build with a hard link gets a copy in its place.
    fs::remove(installed);
    // The old copy has to go first, as a hard link cannot be made over an existing name.
    fs::create_hard_link(built, installed);
    ASSERT_TRUE(mac::sim::bootHome(temp_.root(), resources_));
    ASSERT_EQ(::lstat(installed.c_str(), &b), 0);
    // Writing through the link would keep the build's inode, so a different one shows that the
    // file was replaced.
    EXPECT_FALSE(a.st_dev == b.st_dev && a.st_ino == b.st_ino);
    EXPECT_EQ(readAll(installed), builtBytes);
}

TEST_F(SimHomeTest, BootingAgainKeepsTheUsersFilesAndRestoresTheBundle) {
    writeFile(mac::FileLocations::documents() / "notes.txt", "mine");
    fs::remove(mac::Bundle::main().resourcesPath() / "WhatsNew.txt");
    ASSERT_TRUE(mac::sim::bootHome(temp_.root(), resources_));
    EXPECT_TRUE(fs::exists(mac::FileLocations::documents() / "notes.txt"));
    EXPECT_TRUE(mac::Bundle::main().pathForResource("WhatsNew", "txt"));
}

TEST_F(SimHomeTest, BundleWithoutInformationAnswersNothing) {
    const fs::path elsewhere = temp_.root() / "Downloads" / "Corvalen.app";
    // Only the identifier is written and no plug-ins folder is made, so the version and the
    // plug-ins path have nothing to answer from.
    ASSERT_TRUE(mac::sim::writeBundleInfo(elsewhere, {{"CFBundleIdentifier", "com.corvalen.mac"}}));
    mac::sim::setMainBundlePath(elsewhere);
    EXPECT_EQ(mac::Bundle::main().bundlePath(), elsewhere);
    EXPECT_EQ(mac::Bundle::main().version(), std::nullopt);
    EXPECT_EQ(mac::Bundle::main().builtInPlugInsPath(), std::nullopt);

    // Overwrites the readable list from above. The new Bundle must then give no identifier, though
    // one was there before, and must not throw.
    writeFile(elsewhere / "Contents" / "Info.plist", "not a property list \xff");
    const mac::Bundle broken(elsewhere);
    EXPECT_EQ(broken.identifier(), std::nullopt);
    EXPECT_EQ(broken.executablePath(), std::nullopt);
}

TEST(LaunchArguments, AreTheProcessCommandLineUnlessTheRunnerSetsThem) {
    // The real command line has to be checked first, because setLaunchArguments replaces what
    // launchArguments() returns.
    ASSERT_FALSE(mac::launchArguments().empty());
    EXPECT_NE(mac::launchArguments().front().find("test_platform"), std::string::npos);
    mac::sim::setLaunchArguments({"/Applications/Corvalen.app/Contents/MacOS/Corvalen", "--uninstall"});
    EXPECT_EQ(mac::launchArguments().back(), "--uninstall");
}
