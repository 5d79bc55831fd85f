/*
 * Exercises pausing and the excluded applications list against the simulated platform, where
 * preferences, the clock, notifications and panels are under the test's control. A pause is a
 * stored end date plus a timer, so the tests write the date directly or run the loop past it and
 * count the notices posted. The exclusion tests change the list through its methods and then read
 * the preferences to see what was really stored. Simulated activations drive the front
 * application, and panel answers must be scripted before the panel is opened.
 */
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/sim/ui/ModalScript.h"
#include "tests/core/CoreFixture.h"

namespace cv {
namespace {

using test::CoreFixture;

class PauseTest : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // Subscribes after the base fixture is set up, so notices counts from zero for each test.
        // The callback captures this, and the handle is held in a member for as long as the test
        // object lives.
        observer = mac::NotificationCenter::defaultCenter().addObserver(std::string(Pause::changedNotice),
                                                                        [this](const auto&) { ++notices; });
    }
    int notices = 0;
    mac::NotificationObserver observer;
};

TEST_F(PauseTest, StoredEndDecidesWhetherPaused) {
    auto prefs = mac::Preferences::standard();
    struct Row {
        const char* name;
        // nullopt means the key is removed, which differs from storing a value of the wrong type.
        std::optional<mac::PrefValue> stored;
        bool paused;
    } rows[] = {
        {"missing", std::nullopt, false},
        {"exactly now", mac::PrefValue(now()), false},
        {"past", mac::PrefValue(now() - 1), false},
        {"future", mac::PrefValue(now() + 1), true},
        {"not a date", mac::PrefValue(now().sinceEpoch + 100), false},
    };
    // The rows share one store, so a row without a value has to remove what an earlier one may
    // have left.
    for (const auto& row : rows) {
        if (row.stored)
            prefs.set("pausedUntil", *row.stored);
        else
            prefs.remove("pausedUntil");
        // The end must lie strictly after now: now + 1 is paused, while an end equal to now is
        // already over. The last row is 100 seconds ahead but stored as a plain number, so it does
        // not count as a date. untilText has to agree, being empty exactly when nothing is paused.
        EXPECT_EQ(Pause::isPaused(), row.paused) << row.name;
        EXPECT_EQ(Pause::untilText().empty(), !row.paused) << row.name;
    }
}

TEST_F(PauseTest, PausePostsAtStartAndOneSecondAfterTheEnd) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // The clock moves with the loop, so the end can be compared exactly with start + 3600.
    mac::Date start = now();
    Pause::pause(3600);
    EXPECT_TRUE(Pause::isPaused());
    EXPECT_EQ(Pause::until(), start + 3600);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Pause::untilText(), "01:00");  // the virtual clock starts at midnight

    // Stops between the end at 3600 and the notice at 3601. isPaused is already false here because
    // it compares the stored date with the clock and needs no timer. The next second of running
    // reaches 3601.5 and passes the notice.
    loop().runFor(3600.5);
    EXPECT_FALSE(Pause::isPaused());
    EXPECT_EQ(notices, 1) << "nothing is posted at the end itself";
    loop().runFor(1);
    EXPECT_EQ(notices, 2);
}

TEST_F(PauseTest, ResumeEndsAtOnceAndTheOldTimerOnlyPostsAgain) {
    Pause::pause(60);
    Pause::resume();
    EXPECT_FALSE(Pause::isPaused());
    EXPECT_FALSE(mac::Preferences::standard().contains("pausedUntil"));
    // One notice came from pause and one from resume.
    EXPECT_EQ(notices, 2);
    // The timer set by pause(60) is due at 61 and is not cancelled by resume. It adds a third
    // notice but must not bring the pause back.
    loop().runFor(62);
    EXPECT_EQ(notices, 3);
    EXPECT_FALSE(Pause::isPaused());
}

class ExcludedAppsTest : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // Built here rather than as a plain member, so that it starts on preferences the base
        // fixture has already prepared.
        excluded.emplace(mac::Preferences::standard());
    }
    void TearDown() override { excluded.reset(); }

    std::optional<ExcludedApps> excluded;
    mac::Preferences prefs = mac::Preferences::standard();
    // Reads the list from preferences instead of asking ExcludedApps, so the tests see what was
    // written. A missing key gives an empty list. The value must be a list of texts, because
    // neither conversion is checked before it is dereferenced.
    std::vector<std::string> stored() {
        std::vector<std::string> out;
        if (auto v = prefs.value("excludedApps"))
            for (const auto& item : *v->asList())
                out.push_back(*item.asText());
        return out;
    }
};

TEST_F(ExcludedAppsTest, ListStaysSortedWithoutDuplicates) {
    auto& apps = *excluded;
    using L = std::vector<std::string>;
    apps.setBundles({"c", "a"});
    EXPECT_EQ(stored(), (L{"a", "c"}));
    apps.add("b");
    EXPECT_EQ(stored(), (L{"a", "b", "c"}));
    apps.add("a");
    EXPECT_EQ(stored(), (L{"a", "b", "c"}));
    // Removing an identifier that is not in the list leaves the stored value as it was.
    apps.remove("zzz");
    EXPECT_EQ(stored(), (L{"a", "b", "c"}));
    apps.remove("b");
    EXPECT_EQ(stored(), (L{"a", "c"}));
    EXPECT_TRUE(apps.contains("a"));
    // Identifiers are compared with their case, and an application without an identifier is never
    // a match.
    EXPECT_FALSE(apps.contains("A"));
    EXPECT_FALSE(apps.contains(std::nullopt));

    // A bare text is not a list. It reads as empty even though the text equals the identifier
    // asked for.
    prefs.set("excludedApps", "a");
    EXPECT_TRUE(apps.bundles().empty());
    EXPECT_FALSE(apps.contains("a"));
}

TEST_F(ExcludedAppsTest, OnlyWellFormedForeignIdentifiersAreKeptAtMostTwoHundred) {
    using L = std::vector<std::string>;
    // Dropped are the first entry, though well formed, then the empty text, those with a slash or
    // a space, the 256 character one and the second copy of the last. A length of 255 is still
    // accepted.
    excluded->setBundles({"com.corvalen.mac", "", "../x", "a b", std::string(256, 'a'), std::string(255, 'a'),
                          "com.example-1.App", "com.example-1.App"});
    EXPECT_EQ(stored(), (L{std::string(255, 'a'), "com.example-1.App"}));
    L many;
    // Starting at 1000 gives each name the same width, so text order equals number order. The
    // first 200 of the 250 are app1000 to app1199.
    for (int i = 0; i < 250; ++i)
        many.push_back("app" + std::to_string(1000 + i));
    excluded->setBundles(many);
    ASSERT_EQ(stored().size(), ExcludedApps::maxCount);
    EXPECT_EQ(stored().back(), "app1199");
}

TEST_F(ExcludedAppsTest, FrontFollowsOtherApplicationsOnly) {
    test::activateApp("com.example.first", "First");
    auto& apps = *excluded;
    EXPECT_EQ(apps.frontBundle(), "com.example.first");
    apps.add("com.example.first");
    EXPECT_TRUE(apps.frontIsExcluded());

    // This application's own windows coming forward change nothing.
    test::activateSelf();
    EXPECT_EQ(apps.frontBundle(), "com.example.first");
    EXPECT_TRUE(apps.frontIsExcluded());

    // An application without an identifier still becomes the front one, so the earlier identifier
    // must not linger and keep the exclusion in force.
    test::activateApp("", "No identifier");
    EXPECT_EQ(apps.frontBundle(), std::nullopt);
    EXPECT_FALSE(apps.frontIsExcluded());
    test::activateApp("com.example.second", "Second");
    EXPECT_EQ(apps.frontBundle(), "com.example.second");
    // This activation notice names no application, which clears the front identifier instead of
    // leaving the second one in place.
    mac::Workspace::notificationCenter().post(mac::Workspace::didActivateApplication);
    EXPECT_EQ(apps.frontBundle(), std::nullopt);
}

// The open panel offers applications only; each chosen one joins the list, Corvalen never, and
// a cancelled panel changes nothing and runs nothing.
TEST_F(ExcludedAppsTest, ChosenApplicationsJoinTheListButNeverCorvalenItself) {
    const auto apps = home->root() / "Applications";
    const auto game = apps / "Game.app", notes = apps / "Notes.app", bare = apps / "Bare.app";
    ASSERT_TRUE(mac::sim::writeBundleInfo(game, {{"CFBundleIdentifier", "com.example.game"}}));
    ASSERT_TRUE(mac::sim::writeBundleInfo(notes, {{"CFBundleIdentifier", "com.example.notes"}}));
    // This bundle has a name but no identifier, so choosing it can add nothing to the list.
    ASSERT_TRUE(mac::sim::writeBundleInfo(bare, {{"CFBundleName", "Bare"}}));
    mac::sim::setMainBundlePath(home->home().appBundle());
    const std::string ours = home->home().appBundle().string();
    ASSERT_TRUE(mac::sim::writeBundleInfo(ours, {{"CFBundleIdentifier", mac::sim::SimHome::appIdentifier}}));
    int ran = 0;

    mac::sim::ModalScript::cancelPanel();
    excluded->chooseApp([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(stored().empty());

    // A folder that is not an application is refused: the panel stays open (until the run gives
    // up on it here).
    mac::sim::ModalScript::choosePaths({(home->root() / "Documents").string()});
    excluded->chooseApp([&] { ++ran; });
    EXPECT_EQ(ran, 0);

    // The order chosen is not the order stored, because the list is sorted. Our own bundle and the
    // one without an identifier are passed over without spoiling the rest, and the callback runs
    // once for the whole choice, not once per application.
    mac::sim::ModalScript::choosePaths({notes.string(), ours, bare.string(), game.string()});
    excluded->chooseApp([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(stored(), (std::vector<std::string>{"com.example.game", "com.example.notes"}));
    EXPECT_TRUE(ExcludedApps::icon("com.example.unknown") == std::nullopt);
}

TEST_F(ExcludedAppsTest, NamesDropOnlyATrailingDotApp) {
    // A name that is nothing but .app stays whole, since cutting it would leave no text to show.
    // An inner .app is kept as well.
    struct Row {
        const char* displayName;
        const char* shown;
    } rows[] = {
        {"Safari.app", "Safari"},   {"My.app Builder.app", "My.app Builder"},
        {"Tool.apps", "Tool.apps"}, {"Editor", "Editor"},
        {".app", ".app"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ExcludedApps::nameWithoutExtension(row.displayName), row.shown);

    std::filesystem::path bundle = home->home().applications() / "My.app Builder.app";
    test::installApp("com.example.builder", bundle);
    EXPECT_EQ(ExcludedApps::name("com.example.builder"), "My.app Builder");
    // With no installed application to take a name from, the identifier itself is shown.
    EXPECT_EQ(ExcludedApps::name("com.example.missing"), "com.example.missing");
}

}  // namespace
}  // namespace cv
