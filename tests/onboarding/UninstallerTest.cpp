
/*
 * Runs the uninstaller against a simulated home that holds the app's leftovers beside files of
 * others, and checks that the first go and the second stay. SetUp builds that home, the login item
 * and the privacy grants; ModalScript answers the confirmation and the closing alert in the order
 * queued. The uninstaller finishes through the end callback, which stores a status in ended, so
 * the results of a completed run are read after wait().
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "main/onboarding/Uninstaller.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/PrivacyDatabase.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/onboarding/LockedFiles.h"
#include "tests/onboarding/ViewTree.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using mac::sim::PrivacyDatabase;

// Every text of a modal window, then a press of `button`.
mac::sim::ModalScript::WindowAnswer readAndPress(std::vector<std::string>& texts, std::string button) {
    // The answer keeps a reference to texts, so that vector must outlive the modal window; button
    // is copied.
    return [&texts, button](mac::Window& window) {
        forEachView(*window.contentView(), [&](mac::View& v) {
            if (auto* field = dynamic_cast<mac::TextField*>(&v))
                texts.push_back(field->stringValue());
        });
        // Pressed in a second pass, because the press may end the window and the texts must be
        // read before that.
        forEachView(*window.contentView(), [&](mac::View& v) {
            if (auto* b = dynamic_cast<mac::Button*>(&v); b && b->title() == button)
                b->performClick();
        });
    };
}

// A simulated Mac whose home holds everything Corvalen leaves behind, and a few things of others.
class UninstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder and bundle are set first, so that the preferences written below land in the
        // temporary home.
        mac::sim::setPreferencesFolder(home.home().preferences());
        mac::sim::setMainBundlePath(home.home().appBundle());
        mac::sim::SimLoginItem::reset();
        mac::LoginItem::registerMainApp();
        prefs().set("welcomeFinished", true);
        // Puts the settings file on disk; filesToRemove lists what exists, and the tests expect
        // the file there.
        mac::Preferences::flush();
        const fs::path lib = home.home().library();
        for (const fs::path& folder : {lib / "Caches" / id, lib / "HTTPStorages" / id,
                                       lib / "Saved Application State" / (id + ".savedState"),
                                       lib / "Application Support" / id, lib / "Logs" / "Corvalen-settings"})
            write(folder / "data");
        // Two logs match the app and two do not; the last two must survive, the hidden one
        // included.
        for (const char* log : {"Corvalen-crash.log", "Corvalen-selftest.log", "OtherApp.log", ".hidden.log"})
            write(lib / "Logs" / log);
        write(lib / "Caches" / "com.other.app" / "data");
        const PrivacyDatabase db(PrivacyDatabase::fileIn(home.home().system()));
        db.set(PrivacyDatabase::accessibility, id, true);
        db.set(PrivacyDatabase::screenCapture, id, true);
        db.set(PrivacyDatabase::appleEvents, id, true);
        db.set(PrivacyDatabase::accessibility, "com.other.app", true);
    }

    // Drops answers that a failed test left unused, which would otherwise meet the next test's
    // windows.
    void TearDown() override { mac::sim::ModalScript::reset(); }

    static void write(const fs::path& file, const std::string& text = "x") {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    mac::Preferences prefs() { return mac::Preferences::standard(); }

    // Runs the uninstaller's end; answers the status it ended with.
    std::optional<int> wait() {
        // Gives up at 60, and the empty optional then fails the caller's check.
        mac::mainLoop().runUntil([&] { return ended.has_value(); }, 60);
        return ended;
    }

    Uninstaller::Environment environment() {
        // Both actions are replaced by records, so ending the uninstall does not end the test
        // program.
        return {.disableTaps = [this] { ++tapsDisabled; }, .end = [this](int status) { ended = status; }};
    }

    std::vector<fs::path> relativeFiles() {
        std::vector<fs::path> out;
        for (const auto& item : Uninstaller::filesToRemove())
            out.push_back(item.lexically_relative(home.home().library()));
        return out;
    }

    nlohmann::json pluginRegistry() {
        std::ifstream in(home.home().system() / "pluginkit.json");
        // Parsing without exceptions turns a missing or broken file into a discarded value, which
        // the caller's is_object() check reports.
        return nlohmann::json::parse(in, nullptr, false);
    }

    const std::string id = "com.corvalen.mac";
    mac::sim::Scene scene{{.accessibilityTrusted = true}};
    mac::sim::TemporaryHome home;
    // Declared after home and so destroyed before it, while the temporary folder still exists.
    LockedFiles locked;
    // Empty until the uninstaller ends, which tells a run that did not end from one with status 0.
    std::optional<int> ended;
    int tapsDisabled = 0;
};

TEST(UninstallerRules, OnlyWellFormedIdentifiersStandInPaths) {
    struct Row {
        std::string id;
        bool ok;
    } rows[] = {{"com.corvalen.mac", true},
                {"com.Corvalen-beta.mac2", true},
                {"", false},
                {"..", false},
                {"a/b", false},
                {"com..corvalen", false},
                {".", false},
                {"a b", false},
                {"com.corvalen.mac\n", false}};
    // The identifier becomes a path component, so a bad one would reach further than the app: ".."
    // after Caches names the Library folder, and an empty one names Caches itself.
    for (const auto& row : rows)
        EXPECT_EQ(Uninstaller::isWellFormedIdentifier(row.id), row.ok) << row.id;
}

TEST_F(UninstallerTest, ListsWhatExistsInOrderAndNeverFollowsLinks) {
    std::vector<fs::path> expected = {fs::path("Caches") / id, fs::path("HTTPStorages") / id,
                                      fs::path("Saved Application State") / (id + ".savedState"),
                                      fs::path("Application Support") / id,
                                      fs::path("Preferences") / (id + ".plist")};
    auto files = relativeFiles();
    // Five fixed entries and three from Logs. The split at index 5 below needs that count.
    ASSERT_EQ(files.size(), 8u);
    EXPECT_EQ(std::vector<fs::path>(files.begin(), files.begin() + 5), expected);
    EXPECT_EQ(Uninstaller::preferencesFile(), home.home().preferences() / (id + ".plist"));
    std::vector<fs::path> logs(files.begin() + 5, files.end());
    // Sorted because the order of the log entries is not part of the rule.
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs, (std::vector<fs::path>{"Logs/Corvalen-crash.log", "Logs/Corvalen-selftest.log",
                                           "Logs/Corvalen-settings"}));

    // What does not exist is not listed.
    fs::remove_all(home.home().caches() / id);
    EXPECT_EQ(relativeFiles().front(), fs::path("HTTPStorages") / id);

    // The caches entry as a link to Documents is listed as the link; a Logs folder that leads
    // out of the home lists nothing.
    write(home.home().documents() / "keep.txt");
    fs::create_directory_symlink(home.home().documents(), home.home().caches() / id);
    // Beside the temporary home and not in it, so the test removes this folder itself at the end.
    const fs::path outside = home.root().parent_path() / (home.root().filename().string() + "-outside");
    write(outside / "Corvalen-other.log");
    fs::rename(home.home().logs(), home.home().library() / "OldLogs");
    fs::create_directory_symlink(outside, home.home().logs());
    files = relativeFiles();
    // The link in Caches counts again, making five fixed entries; the outside log matches by name
    // but is reached through the linked Logs folder and is left out.
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files.front(), fs::path("Caches") / id);

    ended.reset();
    Uninstaller::runSilently(environment());
    ASSERT_TRUE(wait());
    // Here symlink_status looks at the link itself; plain exists follows it, and would take a link
    // left behind with its target gone for a removed one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.home().caches() / id)));
    EXPECT_TRUE(fs::exists(home.home().documents() / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "Corvalen-other.log"));
    fs::remove_all(outside);
}

TEST_F(UninstallerTest, CancelChangesNothing) {
    std::vector<std::string> texts;
    // Queued before run(), because the modal window opens inside that call.
    mac::sim::ModalScript::answerWindow(readAndPress(texts, "Cancel"));
    Uninstaller::run(environment());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Uninstall Corvalen?"), texts.end());
    EXPECT_EQ(relativeFiles().size(), 8u);
    EXPECT_TRUE(fs::exists(home.home().appBundle()));
    EXPECT_TRUE(prefs().boolean("welcomeFinished"));
    EXPECT_EQ(tapsDisabled, 0);
    // No end status means that the app goes on running after Cancel.
    EXPECT_FALSE(ended);
}

TEST_F(UninstallerTest, UninstallRemovesExactlyCorvalensThingsAndEndsWithTheClosingAlert) {
    std::vector<std::string> confirm, closing;
    mac::sim::ModalScript::answerWindow(readAndPress(confirm, "Uninstall"));
    mac::sim::ModalScript::answerWindow(readAndPress(closing, "OK"));
    Uninstaller::run(environment());
    EXPECT_EQ(wait(), 0);
    EXPECT_EQ(tapsDisabled, 1);

    EXPECT_TRUE(relativeFiles().empty());
    const fs::path lib = home.home().library();
    for (const fs::path& kept : {lib / "Logs" / "OtherApp.log", lib / "Logs" / ".hidden.log",
                                 lib / "Caches" / "com.other.app" / "data"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(mac::LoginItem::status(), mac::LoginItem::Status::notRegistered);

    // The grants are forgotten, another app's stay.
    const PrivacyDatabase db(PrivacyDatabase::fileIn(home.home().system()));
    EXPECT_FALSE(db.allowed(PrivacyDatabase::accessibility, id));
    EXPECT_FALSE(db.allowed(PrivacyDatabase::screenCapture, id));
    EXPECT_FALSE(db.allowed(PrivacyDatabase::appleEvents, id));
    EXPECT_EQ(db.allowed(PrivacyDatabase::accessibility, "com.other.app"), true);

    // The extension is switched off and its registration removed.
    auto registry = pluginRegistry();
    ASSERT_TRUE(registry.is_object());
    EXPECT_EQ(registry["elections"]["com.corvalen.mac.FinderExtension"], "ignore");
    for (const auto& plugin : registry["plugins"])
        EXPECT_EQ(plugin.dump().find("Pellory"), std::string::npos) << plugin.dump();

    // The bundle is in the Bin; the settings are gone and stay gone whatever writes later.
    EXPECT_FALSE(fs::exists(home.home().appBundle()));
    // Moved and not deleted, which is what the closing text promises.
    EXPECT_TRUE(fs::exists(home.root() / ".Trash" / "Corvalen.app"));
    EXPECT_FALSE(mac::Preferences::persistentDomain(id));
    // Once the settings are removed, a late write must be refused, or it would create the file
    // again.
    EXPECT_FALSE(prefs().set("usageCounts", int64_t(3)));
    EXPECT_FALSE(fs::exists(home.home().preferences() / (id + ".plist")));

    // Joined into one string, since the sentences may sit in different labels.
    std::string closingText;
    for (const auto& t : closing)
        closingText += t + "\n";
    EXPECT_NE(closingText.find("Corvalen has been uninstalled"), std::string::npos);
    EXPECT_NE(closingText.find("It's in the Bin, if you change your mind."), std::string::npos)
        << closingText;
    EXPECT_EQ(closingText.find("could not"), std::string::npos) << closingText;
}

// What could not be undone is named, and the silent run reports it with status 1.
TEST_F(UninstallerTest, FailuresAreNamedNotHidden) {
    const fs::path stuck = home.home().applicationSupport() / id / "data";
    // The folder and the file in it are locked, so that the removal fails for real; where the
    // system cannot do that, there is nothing to check.
    if (!locked.lock(stuck.parent_path()) || !locked.lock(stuck))
        GTEST_SKIP() << "no way to make a file undeletable here";
    // The Bin cannot be made: a file stands where it would be.
    write(home.root() / ".Trash");

    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    Uninstaller::runSilently(environment());
    // One failure does not stop the run: the other steps are still carried out, and status 1
    // reports the errors at the end.
    EXPECT_EQ(wait(), 1);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("Corvalen uninstalled"), std::string::npos);
    EXPECT_NE(errors.find("Couldn't remove \u201c" + (home.home().applicationSupport() / id).string()),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Corvalen could not be moved to the Bin"), std::string::npos) << errors;
    EXPECT_TRUE(fs::exists(home.home().appBundle()));
    // The rest was still done.
    EXPECT_FALSE(fs::exists(home.home().caches() / id));
    EXPECT_FALSE(mac::Preferences::persistentDomain(id));

    // The second field says whether the bundle reached the Bin; false leaves out the sentence
    // about the Bin.
    Uninstaller::Report report{{"Couldn't remove \u201c/x\u201d: Operation not permitted."}, false};
    const std::string text = Uninstaller::closingText(report);
    EXPECT_NE(text.find("Couldn't remove \u201c/x\u201d"), std::string::npos);
    EXPECT_EQ(text.find("It's in the Bin"), std::string::npos);
}

TEST_F(UninstallerTest, ABundleWithoutAWellFormedIdentifierUsesTheBuiltInOne) {
    for (const char* bad : {"", "..", "a/b"}) {
        mac::sim::writeBundleInfo(home.home().appBundle(),
                                  {{"CFBundleIdentifier", bad}, {"CFBundleExecutable", "Corvalen"}});
        mac::sim::setMainBundlePath(home.home().appBundle());
        // Each bad value gives way to the built-in identifier, which equals id, so the existing
        // caches folder is still found.
        EXPECT_EQ(Uninstaller::bundleID(), "com.corvalen.mac") << bad;
        EXPECT_EQ(relativeFiles().front(), fs::path("Caches") / id) << bad;
    }
}

}  // namespace
}  // namespace cv::test
