/*
 * Checks the list of fixes and the switches that turn them on and off. A fix's raw value doubles
 * as its preference key, so a setting goes from the switches into the simulated home's preferences
 * and out to the listeners, while fixes given their own read and write functions keep their state
 * in Finder's preferences instead. Whether a fix is in effect also depends on pausing and on the
 * app in front. The descriptions are checked last, against the current shortcuts and the system
 * state passed in.
 */
#include <set>

#include <utility>
#include <vector>

#include "main/core/app/Core.h"
#include "main/core/fixes/Pause.h"
#include "main/finder/ExplorerWindows.h"
#include "main/finder/FoldersFirst.h"
#include "platform/Preferences.h"
#include "platform/sim/ui/ModalScript.h"
#include "tests/core/CoreFixture.h"

namespace cv {
namespace {

using test::CoreFixture;

// The raw values are stored as preference keys, so renaming one would orphan what users have saved
// under the old name. Lookup is exact: a different capital letter or an empty string finds no fix.
TEST(FixRegistry, RawValuesAreCaseNamesInOrderAndMatchExactly) {
    const char* expected[] = {"homeEnd",        "finderCutPaste",  "finderKeys",       "snapping",
                              "minimiseAll",    "closeQuits",      "windowsShortcuts", "ctrlAsCommand",
                              "startKey",       "altTab",          "dragSnap",         "clipboardHistory",
                              "foldersFirst",   "dockPreviews",    "mouseScroll",      "wheelVolume",
                              "greenFills",     "sectionDelete",   "snapAssist",       "keepOnTop",
                              "desktopTopLeft", "explorerWindows", "newItem",          "plainPaste",
                              "dockNewWindow",  "taskManager",     "grabMove"};
    // Stops the test on a mismatch, since the loop below indexes `expected` by the number of
    // fixes.
    ASSERT_EQ(Fix::allCases.size(), std::size(expected));
    std::set<std::string_view> names;
    for (size_t i = 0; i < Fix::count; ++i) {
        Fix fix = Fix::allCases[i];
        EXPECT_EQ(fix.rawValue(), expected[i]);
        EXPECT_EQ(Fix::fromRawValue(expected[i]), fix);
        EXPECT_FALSE(fix.detail().empty()) << expected[i];
        names.insert(fix.name());
    }
    // The set drops duplicates, so two fixes sharing a display name would make it smaller than the
    // count.
    EXPECT_EQ(names.size(), Fix::count) << "display names are distinct";
    EXPECT_EQ(Fix::fromRawValue("HomeEnd"), std::nullopt);
    EXPECT_EQ(Fix::fromRawValue("homeend"), std::nullopt);
    EXPECT_EQ(Fix::fromRawValue(""), std::nullopt);
}

// The base SetUp must run first: it puts the temporary home, the virtual clock and the preferences
// folder in place before Core is built.
class FixSwitchTest : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        core.emplace();
    }
    // Core goes while the home and the run loop it was built on still exist.
    void TearDown() override { core.reset(); }

    bool isSwitchedOn(Fix fix) { return core->switches.isSwitchedOn(fix); }
    bool isOn(Fix fix) { return core->switches.isOn(fix); }
    void setOn(Fix fix, bool on) { core->switches.setOn(fix, on); }

    // Optional so that SetUp can build it, rather than the fixture's constructor, which runs
    // before the home is there.
    std::optional<Core> core;
};

// Hears every switch.
struct SwitchLog : FixSwitchListener {
    // Keeps order and repeats, so a test can tell two equal settings from one.
    std::vector<std::pair<Fix, bool>> heard;
    void fixSwitched(Fix fix, bool on) override { heard.emplace_back(fix, on); }
};

TEST_F(FixSwitchTest, NothingStoredReadsTheInitialState) {
    const std::set<Fix::Value> offByDefault = {
        Fix::ctrlAsCommand, Fix::startKey,  Fix::clipboardHistory, Fix::foldersFirst,
        Fix::sectionDelete, Fix::keepOnTop, Fix::desktopTopLeft,   Fix::explorerWindows};
    for (Fix fix : Fix::allCases) {
        EXPECT_EQ(fix.defaultOn(), !offByDefault.contains(fix)) << fix.rawValue();
        // These two can take their state from Finder's preferences through provided functions, so
        // only their default is checked here.
        if (fix != Fix::explorerWindows && fix != Fix::foldersFirst) {
            EXPECT_EQ(isSwitchedOn(fix), fix.defaultOn()) << fix.rawValue();
        }
    }
}

TEST_F(FixSwitchTest, AStoredValueOfAnotherTypeReadsAsTheDefault) {
    // The values of the wrong type each suggest the opposite of the default, so a lenient
    // conversion would show. For example, homeEnd is on by default and 0 leaves it on;
    // ctrlAsCommand is off by default and 1 leaves it off. The last two rows hold real booleans,
    // which do override the default.
    struct Row {
        Fix fix;
        mac::PrefValue stored;
        bool expected;
    } rows[] = {
        {Fix::homeEnd, "no", true},
        {Fix::homeEnd, int64_t{0}, true},
        {Fix::ctrlAsCommand, int64_t{1}, false},
        {Fix::ctrlAsCommand, "YES", false},
        {Fix::ctrlAsCommand, true, true},
        {Fix::homeEnd, false, false},
    };
    auto prefs = mac::Preferences::standard();
    for (const auto& row : rows) {
        prefs.set(row.fix.rawValue(), row.stored);
        // The value was written straight to the preferences, past setOn, so the switches have to
        // read it again.
        core->switches.reload();
        EXPECT_EQ(isSwitchedOn(row.fix), row.expected) << row.fix.rawValue();
    }
}

TEST_F(FixSwitchTest, SetOnStoresTheSwitchAndTellsTheListeners) {
    SwitchLog log;
    core->switches.addListener(log);
    auto prefs = mac::Preferences::standard();
    setOn(Fix::homeEnd, false);
    EXPECT_EQ(prefs.boolean("homeEnd"), false);
    EXPECT_FALSE(isSwitchedOn(Fix::homeEnd));
    setOn(Fix::homeEnd, false);
    EXPECT_EQ(prefs.boolean("homeEnd"), false);

    // Every setting is told, also one that changes nothing.
    setOn(Fix::clipboardHistory, true);
    setOn(Fix::clipboardHistory, true);
    const std::vector<std::pair<Fix, bool>> expected = {{Fix::homeEnd, false},
                                                        {Fix::homeEnd, false},
                                                        {Fix::clipboardHistory, true},
                                                        {Fix::clipboardHistory, true}};
    EXPECT_EQ(log.heard, expected);
    // Recording follows the switch within the call itself; the run loop is not turned in between.
    EXPECT_TRUE(core->clipboardHistory.isRecording());
    setOn(Fix::clipboardHistory, false);
    EXPECT_FALSE(core->clipboardHistory.isRecording());
}

TEST_F(FixSwitchTest, FinderPreferenceFixesStoreNoKeyAndFollowFinder) {
    // As the application registers them.
    core->switches.provide(Fix::explorerWindows, {.read = [] { return ExplorerWindows::isOn(); },
                                                  .write = [](bool on) { ExplorerWindows::set(on, true); }});
    core->switches.provide(Fix::foldersFirst, {.read = [] { return FoldersFirst::isOn(); },
                                               .write = [](bool on) { FoldersFirst::set(on); }});
    auto prefs = mac::Preferences::standard();
    auto finder = mac::Preferences::domain(mac::Preferences::finderDomain);
    auto global = mac::Preferences::global();
    // Two of the settings the fix changes start with a stored false, while ShowStatusBar and
    // FXPreferredViewStyle start out missing. Switching off must restore the first kind and remove
    // the second.
    finder.set("ShowPathbar", false);
    global.set("AppleShowAllExtensions", false);

    // Each switch offers to restart Finder; "Later" leaves it running.
    mac::sim::ModalScript::pressButton("Later");
    setOn(Fix::explorerWindows, true);
    // An answer serves one window and must be queued before the call that opens it, so each switch
    // gets its own.
    mac::sim::ModalScript::pressButton("Later");
    setOn(Fix::foldersFirst, true);
    // No answers left over means that both switches really did ask.
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
    EXPECT_TRUE(isSwitchedOn(Fix::explorerWindows));
    EXPECT_TRUE(isSwitchedOn(Fix::foldersFirst));
    EXPECT_EQ(finder.text("FXPreferredViewStyle"), "Nlsv");
    EXPECT_EQ(finder.boolean("_FXSortFoldersFirstOnDesktop"), true);
    EXPECT_FALSE(prefs.contains("explorerWindows"));
    EXPECT_FALSE(prefs.contains("foldersFirst"));

    // A change made outside Corvalen shows at once.
    finder.set("ShowStatusBar", false);
    // Text in place of a boolean counts as off here too. No reload is needed for these two,
    // because their read functions look at Finder's preferences on each question.
    finder.set("_FXSortFoldersFirst", "yes");
    EXPECT_FALSE(isSwitchedOn(Fix::explorerWindows));
    EXPECT_FALSE(isSwitchedOn(Fix::foldersFirst));

    // Switching off puts the user's own values back, and removes those that were missing.
    finder.set("ShowStatusBar", true);
    mac::sim::ModalScript::pressButton("Later");
    setOn(Fix::explorerWindows, false);
    EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
    EXPECT_EQ(finder.boolean("ShowPathbar"), false);
    EXPECT_EQ(global.boolean("AppleShowAllExtensions"), false);
    // Removed although the test itself wrote true just before: what counts is that the key was
    // missing when the fix was switched on.
    EXPECT_FALSE(finder.contains("ShowStatusBar"));
    EXPECT_FALSE(finder.contains("FXPreferredViewStyle"));
    // The saved copy of the user's values is cleared once they have been put back.
    EXPECT_FALSE(prefs.contains("explorerWindowsSaved"));
    EXPECT_FALSE(prefs.contains("explorerWindows"));
}

TEST_F(FixSwitchTest, IsOnAlsoAsksPauseAndExclusion) {
    setOn(Fix::homeEnd, true);
    EXPECT_TRUE(isOn(Fix::homeEnd));

    // A pause leaves the stored switch alone and changes only isOn. It has to be lifted before the
    // exclusion part, where it would otherwise hide the result.
    Pause::pause(60);
    EXPECT_TRUE(isSwitchedOn(Fix::homeEnd));
    EXPECT_FALSE(isOn(Fix::homeEnd));
    Pause::resume();
    EXPECT_TRUE(isOn(Fix::homeEnd));

    auto& excluded = core->excludedApps;
    test::activateApp("com.example.game", "Game");
    // The game is already in front when it joins the list, so the exclusion must take effect
    // without another activation. Bringing the editor forward ends it, though the game stays
    // listed.
    excluded.add("com.example.game");
    EXPECT_TRUE(isSwitchedOn(Fix::homeEnd));
    EXPECT_FALSE(isOn(Fix::homeEnd));
    test::activateApp("com.example.editor", "Editor");
    EXPECT_TRUE(isOn(Fix::homeEnd));

    setOn(Fix::homeEnd, false);
    EXPECT_FALSE(isOn(Fix::homeEnd));
}

TEST_F(FixSwitchTest, DescriptionsFollowTheCurrentShortcuts) {
    Shortcuts& shortcuts = core->shortcuts;
    Fix snapping = Fix::snapping;
    EXPECT_TRUE(snapping.detail().starts_with("⌃⌥← and ⌃⌥→ snap a window"));
    // Key code 38 is the J key on a Mac keyboard, hence ⌃⌘J in the text. Only the left shortcut
    // changes; the right one keeps ⌃⌥→.
    shortcuts.set(ShortcutAction::snapLeft, Shortcut(38, Flag::control | Flag::command));
    EXPECT_TRUE(snapping.detail().starts_with("⌃⌘J and ⌃⌥→ snap")) << snapping.detail();
    shortcuts.set(ShortcutAction::snapLeft, std::nullopt);
    EXPECT_TRUE(snapping.detail().starts_with("(no shortcut) and ⌃⌥→")) << snapping.detail();

    Fix newItem = Fix::newItem;
    EXPECT_NE(newItem.detail().find(", or press ⌃⌥N anywhere in Finder"), std::string::npos);
    // Unlike snapping, which shows "(no shortcut)", this description drops the whole clause about
    // pressing keys and goes straight on to "to make".
    shortcuts.set(ShortcutAction::newItem, std::nullopt);
    EXPECT_TRUE(
        newItem.detail().starts_with("Right-click an empty part of a Finder window or the desktop and "
                                     "choose New, to make a Text Document"));

    Fix dragSnap = Fix::dragSnap;
    EXPECT_NE(dragSnap.detail().find("macOS's own edge tiling is on"), std::string::npos);
    // The state passed in decides whether the sentence about edge tiling appears; with no argument
    // it is included.
    EXPECT_EQ(dragSnap.detail({.macOSTiling = false}).find("macOS's own edge tiling is on"),
              std::string::npos);

    Fix desktop = Fix::desktopTopLeft;
    EXPECT_TRUE(desktop.detail().starts_with("New desktop icons go in the first free spot"));
    EXPECT_TRUE(
        desktop.detail({.desktopAutoArrange = true}).starts_with("Keeps desktop icons in A to Z order"));

    // The enumerator is a plain value, so it is wrapped in a Fix to reach detail().
    EXPECT_NE(Fix(Fix::keepOnTop).detail().find("Up to 3 windows."), std::string::npos);
}

}  // namespace
}  // namespace cv
