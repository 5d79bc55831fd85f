/*
 * Tests how the Finder extension's registration is read, kept in line with the switch and revived.
 * The first test feeds listing text straight to the parsers. The others work on the shared scene:
 * they set switchedOn, run a sync or restart pass, then read the registry through registeredPaths
 * and extensionEnabled and look at what Finder runs through its sync host. The registry and the
 * running process are separate facts, so an extension can be enabled and yet not run, and checks
 * of the process wait with waitFor.
 */
#include <signal.h>

#include "platform/sim/SimHome.h"
#include "tests/finder/NewItemScene.h"

using namespace newitem_test;
using cv::ExtensionRegistration;

namespace {

// A path starts at a slash right after a tab, so a tab inside it stays, "no path" gives none, and
// blanks at the end are cut. The enabled state counts lines of our own identifier: a plus before
// com.example.other leaves it nullopt, and an unmarked copy followed by one with a plus reads as
// false.
TEST(ExtensionListing, PathsAndTheEnabledState) {
    struct Row {
        const char* listing;
        std::vector<std::string> paths;
        std::optional<bool> enabled;
    } rows[] = {
        {"", {}, std::nullopt},
        {"(no matches)\n", {}, std::nullopt},
        {"+    com.corvalen.mac.FinderExtension(1.0)\t/A/Pellory.appex\n", {"/A/Pellory.appex"}, true},
        {"-    com.corvalen.mac.FinderExtension(1.0)\t/A/Pellory.appex \t\n", {"/A/Pellory.appex"}, false},
        {"     com.corvalen.mac.FinderExtension(1.0)\t/A/P.appex\n\n"
         "+    com.corvalen.mac.FinderExtension(1.0)\t/B/P.appex\n",
         {"/A/P.appex", "/B/P.appex"},
         false},
        {"  +  com.corvalen.mac.FinderExtension(1)\tno path\n", {}, true},
        {"+    com.example.other(1)\t/X/Other.appex\n", {"/X/Other.appex"}, std::nullopt},
        {"+ a\ttab\t/path/with\ttab\n", {"/path/with\ttab"}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.listing);
        EXPECT_EQ(ExtensionRegistration::parseRegisteredPaths(row.listing), row.paths);
        EXPECT_EQ(ExtensionRegistration::parseEnabled(row.listing), row.enabled);
    }
}

class Registration : public NewItemScene {
  protected:
    ExtensionRegistration& r() { return newItem->registration(); }
    std::string ours() { return cv::NewItem::ourExtensionPath()->string(); }
};

TEST_F(Registration, SyncKeepsExactlyOurCopyInLineWithTheSwitch) {
    // Another copy of the application elsewhere registered its own extension.
    fs::path other = home.root() / "Downloads" / "Corvalen.app" / "Contents" / "PlugIns" / "Pellory.appex";
    // The foreign copy must carry our identifier, or it would not be listed as a rival of ours.
    ASSERT_TRUE(mac::sim::writeBundleInfo(other, {{"CFBundleIdentifier", ExtensionRegistration::extensionID},
                                                  {"CFBundleExecutable", "Pellory"}}));
    r().pluginkit({"-a", other.string()});
    EXPECT_EQ(r().registeredPaths(), std::vector<std::string>{other.string()});
    EXPECT_EQ(r().extensionEnabled(), false) << "listed, never elected";

    // One pass has to drop the foreign path, add ours and elect it.
    r().syncExtension();
    EXPECT_EQ(r().registeredPaths(), std::vector<std::string>{ours()});
    EXPECT_EQ(r().extensionEnabled(), true);

    switchedOn = false;
    r().syncExtension();
    EXPECT_EQ(r().extensionEnabled(), false);

    // Quick changes, each queueing a pass as switching does: the registry ends as the last asks.
    for (int i = 0; i < 10; ++i) {
        // Even rounds switch on and odd ones off, so the loop ends switched off at i = 9 and the
        // request after it has to win.
        switchedOn = i % 2 == 0;
        r().syncSoon();
    }
    switchedOn = true;
    r().syncSoon();
    // Without waiting for the queued passes, the checks below could read a state halfway through.
    r().wait();
    EXPECT_EQ(r().extensionEnabled(), true);
    EXPECT_EQ(r().registeredPaths(), std::vector<std::string>{ours()});

    // Finder follows the registry as it changes: "use" starts the extension, "ignore" stops it.
    EXPECT_TRUE(waitFor([&] { return finder->syncHost().runningPids().size() == 1; }));
    switchedOn = false;
    r().syncExtension();
    EXPECT_TRUE(waitFor([&] { return finder->syncHost().runningPids().empty(); }));
}

TEST_F(Registration, AnEnabledExtensionThatDoesNotRunIsRestarted) {
    enableExtension();
    rightClickBackground(work);
    auto pids = finder->syncHost().runningPids();
    ASSERT_EQ(pids.size(), 1u);
    finder->closeContextMenu();
    EXPECT_TRUE(r().extensionRunning());

    // Running: a restart pass changes nothing.
    std::string registry = [&] {
        std::ifstream in(home.root() / ".system" / "pluginkit.json");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    r().restartIfNotRunning();
    std::ifstream again(home.root() / ".system" / "pluginkit.json");
    // The whole registry file is compared, so any change to an entry would show, not just a
    // changed election.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), registry);

    // An extension that ended stays down, even as Finder goes on using its menus, until it is
    // elected again.
    ::kill(pids[0], SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !r().extensionRunning(); }));
    rightClickBackground(work);
    EXPECT_TRUE(newSubmenuTitles().empty());
    EXPECT_FALSE(r().extensionRunning());
    finder->closeContextMenu();
    r().restartIfNotRunning();
    EXPECT_EQ(r().extensionEnabled(), true);
    ASSERT_TRUE(extensionReady()) << "Finder runs the extension again";
    rightClickBackground(work);
    EXPECT_FALSE(newSubmenuTitles().empty());
    EXPECT_TRUE(r().extensionRunning());

    // With the switch off a restart pass does nothing.
    switchedOn = false;
    finder->closeContextMenu();
    // Ends the process but leaves the registry entry enabled, which is the very state a restart
    // pass acts on when the switch is on.
    finder->syncHost().stopAll();
    r().restartIfNotRunning();
    EXPECT_EQ(r().extensionEnabled(), true);
    EXPECT_FALSE(r().extensionRunning());
}

}  // namespace
