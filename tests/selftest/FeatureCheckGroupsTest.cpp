// Feature checks 52 to 81: the pure fixtures and judges as tables, and the checks that change
// real state on a simulated Mac, which must find it exactly as it was afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "main/core/shortcuts/Shortcuts.h"
#include "main/finder/ExplorerWindows.h"
#include "main/finder/ExtensionRegistration.h"
#include "main/finder/NewItem.h"
#include "main/onboarding/ReviewPrompt.h"
#include "main/onboarding/ReviewSender.h"
#include "main/selftest/ExplorerAndNewMenuChecks.h"
#include "main/selftest/FolderAndDesktopChecks.h"
#include "main/selftest/OutreachChecks.h"
#include "main/selftest/PasteAndSettingsChecks.h"
#include "main/settings/FixCards.h"
#include "platform/Bundle.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/PasteboardStore.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// Tests the feature checks from two sides. The judges that take their input as arguments are fed
// tables with right and wrong answers, so that a judge that passes everything would be noticed.
// The checks that touch preferences, the pasteboard, shortcuts or the extension registration run
// against a launched app on a simulated Mac, where stored values are read before and after and
// must be equal. A full run is also compared with the declared names, so rows and declarations
// have to agree in number and order.
std::string describe(const std::vector<LayoutCheck>& rows) {
    std::string out;
    for (const auto& row : rows)
        out += row.name + " -> " + (row.passed ? (*row.passed ? "pass" : "fail") : "skip") + " (" +
               row.detail + ")\n";
    return out;
}

// Returns the first row whose name starts with the prefix, or null, so a caller has to test it
// before use. The pointer leads into the vector passed in and is valid only as long as that vector
// lives unchanged.
const LayoutCheck* rowNamed(const std::vector<LayoutCheck>& rows, std::string_view prefix) {
    for (const auto& row : rows)
        if (row.name.starts_with(prefix))
            return &row;
    return nullptr;
}

// The positions follow from the first cell at y 73 and cells 112 high: the gap at 297 is the third
// cell (73 + 2 × 112), and the new files at 409 and 521 are the fourth and fifth. In the name
// order capitals do not count and numbers compare by value, so "file 2" comes before "File 10".
TEST(DesktopFixtures, PlaceTheMadeUpDesktopsLikeFinder) {
    using namespace FolderAndDesktopChecks;
    struct Row {
        LayoutCheck (*check)();
        const char* detail;
    } rows[] = {
        {desktopNameOrder, "apple, Beta, file 2, File 10, Zebra"},
        {desktopFoldersFirst, "Beta, Zebra, apple, file 2, File 10"},
        {desktopColumns, "first at 66, 73; 7 per column; cells 124 by 112"},
        {desktopFirstGap, "went to 66, 297; the gap is at 66, 297"},
        {desktopSeveralNew, "a.txt 66,409; b.txt 66,521"},
        {desktopRenamed, "Brand new.txt, On Kept.txt"},
    };
    for (const auto& row : rows) {
        const LayoutCheck result = row.check();
        SCOPED_TRACE(result.name);
        EXPECT_EQ(result.passed, true);
        EXPECT_EQ(result.detail, row.detail);
    }
}

TEST(ReviewTiming, MarksEachCaseAndFailsOnAWrongDecision) {
    // A fixed time keeps the cases the same on every run; the check takes it as an argument
    // instead of reading the clock.
    const mac::Date now{1.8e9};
    struct Row {
        // The decision is passed in, so the same cases can judge the real rule and two wrong ones.
        // A mark tells whether the answer was the expected one, not whether the rule said yes:
        // always answering yes is right in the first and sixth cases only.
        OutreachChecks::ShouldAsk decide;
        bool passed;
        const char* marks;
    } rows[] = {
        {&ReviewPrompt::shouldAsk, true, "✓✓✓✓✓✓✓"},
        {[](auto...) { return true; }, false, "✓✗✗✗✗✓✗"},
        // Asks again after ten days: only the fifth case goes wrong.
        {[](mac::Date n, mac::Date since, long long fixes, bool sent, long long asked,
            std::optional<mac::Date> last) {
             // For a last request ten days back, 864,000 seconds have passed, more than the
             // 432,000 demanded here, so this rule says yes where the case expects no.
             return !sent && asked < 2 && fixes >= 50 && n - since >= 7 * 86400 &&
                    (!last || n - *last >= 5 * 86400);
         },
         false, "✓✓✓✓✗✓✓"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.marks);
        const LayoutCheck result = OutreachChecks::reviewTiming(now, row.decide);
        EXPECT_EQ(result.passed, row.passed);
        EXPECT_EQ(result.detail, row.marks);
    }
}

TEST(OutreachPure, AddressesFormsAndPayloads) {
    for (const auto& row :
         {OutreachChecks::addressCheck(), OutreachChecks::reviewReady(), OutreachChecks::reviewPayload()}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.passed, true) << row.detail;
    }
    // The number of ticks is the number of cases inside the check, so a case that is dropped shows
    // here although the check still passes.
    EXPECT_EQ(OutreachChecks::addressCheck().detail, "✓✓✓✓✓");
    EXPECT_EQ(OutreachChecks::reviewReady().detail, "✓✓✓✓");
    // The detail lists the field names of the payload in alphabetical order; a field added to what
    // is sent or taken from it changes this text.
    EXPECT_EQ(OutreachChecks::reviewPayload().detail,
              "can_publish, first_name, macos, rating, source, switched_from, text, version");
}

TEST(SettingsGroupsJudge, NamesAFixOnNoPageOrOnTwo) {
    using Group = SettingsSection::Group;
    // The starting point is the groups of the real pages, so the first row tests the settings as
    // they are built, and the two faulty versions differ from them by one fix each.
    std::vector<std::vector<Group>> real;
    for (auto page : {SettingsSection::finder, SettingsSection::typing, SettingsSection::windows,
                      SettingsSection::shortcuts})
        real.push_back(SettingsSection(page).groups());
    // Both variants are copies; the real pages stay as they were for the first row.
    auto without = real;
    // The fix is erased from every group on every page, since it must be found nowhere for the
    // judge to call it missing.
    for (auto& page : without)
        for (auto& group : page)
            std::erase(group.fixes, Fix(Fix::grabMove));
    // altTab already has its place, so one more group holding it on the last page makes it appear
    // twice.
    auto doubled = real;
    doubled.back().push_back(Group{"Again", {Fix::altTab}});

    // The expected count is taken from the pages themselves, so adding a group does not break this
    // test.
    size_t groups = 0;
    for (const auto& page : real)
        groups += page.size();
    struct Row {
        const char* what;
        std::vector<std::vector<Group>> pages;
        bool passed;
        std::string detail;
    } rows[] = {
        {"as built", real, true, std::to_string(groups) + " groups"},
        {"on no page", without, false, "missing [\"grabMove\"]"},
        {"on two pages", doubled, false, "twice [\"altTab\"]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const LayoutCheck result = PasteAndSettingsChecks::everyFixInOneGroup(row.pages);
        EXPECT_EQ(result.passed, row.passed);
        EXPECT_EQ(result.detail, row.detail);
    }
}

// A pass needs three things at once: exactly one registered path, that path being this app's own,
// and the enabled state equal to the switch. The failing rows break them one at a time, and the
// one with nothing registered also has an unknown state.
TEST(RegistrationJudge, OneOwnCopyEnabledAsTheSwitchSays) {
    const fs::path own = "/Applications/Corvalen.app/Contents/PlugIns/Pellory.appex";
    const std::string other = "/Users/a/Downloads/Corvalen.app/Contents/PlugIns/Pellory.appex";
    struct Row {
        bool on;
        std::vector<std::string> registered;
        std::optional<bool> enabled;
        bool passed;
        std::string detail;
    } rows[] = {
        {true, {own.string()}, true, true, "registered: " + own.string() + "; on: true"},
        {false, {own.string()}, false, true, "registered: " + own.string() + "; on: false"},
        {true,
         {own.string(), other},
         true,
         false,
         "registered: " + own.string() + ", " + other + "; on: true"},
        {true, {own.string()}, false, false, "registered: " + own.string() + "; on: false"},
        {true, {}, std::nullopt, false, "registered: none; on: unknown"},
        {true, {other}, true, false, "registered: " + other + "; on: true"},
    };
    for (const auto& row : rows) {
        const LayoutCheck result =
            ExplorerAndNewMenuChecks::registration(row.on, row.registered, row.enabled, own);
        SCOPED_TRACE(row.detail);
        // The row's name follows the switch, not the state that was found, so a mismatch shows as
        // a title saying "on" above a detail saying "on: false".
        EXPECT_EQ(result.name,
                  std::string("Right-click › New: macOS uses this app's Finder extension, switched ") +
                      (row.on ? "on" : "off"));
        EXPECT_EQ(result.passed, row.passed);
        EXPECT_EQ(result.detail, row.detail);
    }
}

// The first two entries are text documents made one after the other, so the second must carry
// "(2)". The same path twice fails, and a document that was not made is printed as "-". Missing
// blanks take over the detail, even when all three documents were made.
TEST(NewDocumentsJudge, NamesInOrderAndMissingBlanks) {
    using Made = std::vector<std::optional<fs::path>>;
    const Made right = {fs::path("/t/New Text Document.txt"), fs::path("/t/New Text Document (2).txt"),
                        fs::path("/t/New Rich Text Document.rtf")};
    struct Row {
        Made made;
        std::vector<std::string> missing;
        bool passed;
        const char* detail;
    } rows[] = {
        {right, {}, true, "New Text Document.txt, New Text Document (2).txt"},
        {{right[0], std::nullopt, right[2]}, {}, false, "New Text Document.txt, -"},
        {{right[0], right[0], right[2]}, {}, false, "New Text Document.txt, New Text Document.txt"},
        {right, {"NewItem-Blank.docx"}, false, "missing [\"NewItem-Blank.docx\"]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.detail);
        const LayoutCheck result = ExplorerAndNewMenuChecks::newDocumentsRow(row.made, row.missing);
        EXPECT_EQ(result.passed, row.passed);
        EXPECT_EQ(result.detail, row.detail);
    }
}

TEST(PlainPasteJudge, TheRichTextMustComeBackByteForByte) {
    const std::string rtf = PasteAndSettingsChecks::copiedRTF;
    // Fixes the length that the table relies on: the cut at 12 bytes must be a true part of the
    // original, with the same beginning and the end lost.
    ASSERT_EQ(rtf.size(), 22u);
    auto bytes = [](const std::string& text) { return mac::Bytes(text.begin(), text.end()); };
    // Both values are optional because the pasteboard may hold neither form. Plain text and rich
    // text are judged together: right rich text does not make up for wrong plain text, nor the
    // other way round.
    struct Row {
        std::optional<std::string> text;
        std::optional<mac::Bytes> rtf;
        bool passed;
    } rows[] = {
        {"Bold text", bytes(rtf), true},
        {"Bold text", bytes(rtf.substr(0, 12)), false},
        {"Bold text", bytes("{\\rtf1 something else}"), false},
        {"Bold text", std::nullopt, false},
        {"something else", bytes(rtf), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.value_or("(none)"));
        EXPECT_EQ(PasteAndSettingsChecks::plainPasteRow(row.text, row.rtf).passed, row.passed);
    }
}

class FeatureCheckScene : public AppScene {
  protected:
    // Finder has to be installed in the scene, because the result of the lookup is used without a
    // test. The pointer is null if what opens is not the simulated Finder.
    mac::sim::Finder* openFinder() {
        auto& workspace = scene->desktop().workspace();
        return dynamic_cast<mac::sim::Finder*>(
            workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {}));
    }
};

TEST_F(FeatureCheckScene, EveryRowPassesAndOnlyScratchIsLeftBehind) {
    // Finder and the Dock must run before the checks do, since the row for a new Finder window
    // exists only while Finder is there.
    openFinder();
    mac::sim::Dock::start(scene->desktop());
    auto& app = launch();
    // The extension's registration is queued two seconds after launch and runs the system's
    // tool; its outcome is waited for, however long the tool takes.
    scene->wait(3);
    app.newItem.registration().wait();
    const auto rows = app.selfTest.featureChecks().run();
    // The sizes are compared first and with all rows printed, because that tells more than two
    // unequal lists of names.
    EXPECT_EQ(rows.size(), app.selfTest.featureChecks().declaredNames(false).size()) << describe(rows);
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.name);
    // Comparing the whole lists also proves the order and that no name stands in for another.
    EXPECT_EQ(names, app.selfTest.featureChecks().declaredNames(false));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing with true, instead of testing the optional, makes a skipped row fail as well.
        EXPECT_EQ(row.passed, true) << row.detail;
    }
    ASSERT_NE(rowNamed(rows, "Right-click › New: macOS uses"), nullptr) << "the bundle lies in Applications";
    // This has to be an ASSERT: the next line reads through the pointer.
    ASSERT_NE(rowNamed(rows, "New window from the Dock"), nullptr);
    EXPECT_EQ(rowNamed(rows, "New window from the Dock")->detail, "New Finder Window");
    // The checks work on pasteboards of their own, and a named pasteboard lasts until it is
    // released, so a leftover would show up in this list.
    for (const auto& name : mac::sim::pasteboardNames())
        EXPECT_FALSE(name.starts_with("com.corvalen.check.")) << "released: " << name;
    // The scratch folder for new documents has to be gone too, not just emptied.
    for (const auto& entry : fs::directory_iterator(mac::FileLocations::temporary()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("CVNewItemCheck-")) << entry.path();
}

TEST_F(FeatureCheckScene, FoldersFirstRecordsFindersSetting) {
    launch();
    auto finder = mac::Preferences::domain(mac::Preferences::finderDomain);
    // The check records a setting and does not judge it, so it passes both ways and only the
    // detail changes.
    for (bool on : {true, false}) {
        finder.set("_FXSortFoldersFirst", on);
        EXPECT_EQ(FolderAndDesktopChecks::foldersFirst().detail,
                  on ? "folders first is on" : "folders first is off");
        EXPECT_EQ(FolderAndDesktopChecks::foldersFirst().passed, true);
        EXPECT_EQ(finder.value("_FXSortFoldersFirst"), mac::PrefValue(on)) << "the user's own value is left";
    }
}

TEST_F(FeatureCheckScene, ExplorerWindowsAreLeftExactlyAsTheUserHadThem) {
    launch();
    auto standard = mac::Preferences::standard();
    auto finder = mac::Preferences::domain(mac::Preferences::finderDomain);
    // Reads each setting the feature touches and the saved earlier values beside them. The entries
    // are optional, so an absent key differs from one set to a default, and comparing two
    // snapshots finds a key that was added or removed.
    auto values = [] {
        std::vector<std::optional<mac::PrefValue>> out;
        for (const auto& s : ExplorerWindows::settings())
            out.push_back(ExplorerWindows::value(s.domain, s.key));
        out.push_back(mac::Preferences::standard().value("explorerWindowsSaved"));
        return out;
    };
    struct Row {
        const char* what;
        // Each row sets up its own starting state, and the snapshot is taken only after that, so
        // one row's arrangement is not counted as a change in the next.
        std::function<void()> arrange;
        const char* detail;
    } rows[] = {
        {"already on", [] { ExplorerWindows::set(true, false); }, "was on, now on"},
        {"off, path bar absent",
         [&] {
             // Switching off comes first because it can write to these same settings; the removals
             // and the icon view are laid on top of it and so are what the check finds.
             ExplorerWindows::set(false, false);
             finder.remove("ShowPathbar");
             finder.set("FXPreferredViewStyle", "icnv");
             // The record of saved values is removed last, to give the state of a user who never
             // switched the feature on.
             standard.remove("explorerWindowsSaved");
         },
         "was off, now off"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.arrange();
        const auto before = values();
        const auto result = ExplorerAndNewMenuChecks::explorerWindows();
        // The ASSERT guards the indexing: the first row is the check itself, the second reports
        // the state before and after.
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(result[0].passed, true);
        EXPECT_EQ(result[1].passed, true);
        EXPECT_EQ(result[1].detail, row.detail);
        EXPECT_EQ(values(), before);
    }
    // The last row began with this key absent, so it must be absent now.
    EXPECT_FALSE(finder.value("ShowPathbar")) << "an absent key stays absent";
}

TEST_F(FeatureCheckScene, TheRegistrationRowFailsOnASecondCopyOrADifferentState) {
    auto& app = launch();
    auto& tool = app.newItem.registration();
    // Registers the extension straight away, without waiting for the delayed registration after
    // launch.
    tool.syncExtension();
    const fs::path other =
        home->root() / "Downloads" / "Corvalen.app" / "Contents" / "PlugIns" / "Pellory.appex";
    // The second copy carries the same extension identifier, so the tool counts it as the same
    // extension at another path.
    ASSERT_TRUE(mac::sim::writeBundleInfo(other, {{"CFBundleIdentifier", ExtensionRegistration::extensionID},
                                                  {"CFBundleExecutable", "Pellory"}}));
    // The switch and the tool's answers are read anew at each call, so the same lambda judges
    // every state that follows.
    auto row = [&] {
        return ExplorerAndNewMenuChecks::registration(app.core.switches.isSwitchedOn(Fix::newItem),
                                                      tool.registeredPaths(), tool.extensionEnabled(),
                                                      NewItem::ourExtensionPath());
    };
    const bool on = app.core.switches.isSwitchedOn(Fix::newItem);
    EXPECT_EQ(row().passed, true) << row().detail;
    // Sets the opposite of what the switch says: "ignore" turns the extension off when the switch
    // is on, and "use" turns it on when the switch is off.
    tool.pluginkit({"-e", on ? "ignore" : "use", "-i", ExtensionRegistration::extensionID});
    EXPECT_EQ(row().passed, false);
    EXPECT_EQ(row().detail,
              "registered: " + NewItem::ourExtensionPath()->string() + "; on: " + (on ? "false" : "true"));
    // Brings the state back in line with the switch, so that the failure below comes from the
    // second copy alone.
    tool.syncExtension();
    tool.pluginkit({"-a", other.string()});
    const auto second = row();
    EXPECT_EQ(second.passed, false);
    // Only the presence of the other path is tested, not its place in the list.
    EXPECT_NE(second.detail.find(other.string()), std::string::npos) << second.detail;
}

TEST_F(FeatureCheckScene, RowsThatThisMacLeavesOut) {
    // No Finder is opened here, which is what leaves the new-window row out.
    auto& app = launch();
    // Without Finder there is no row for Finder's new-window command.
    EXPECT_FALSE(PasteAndSettingsChecks::finderNewWindow());
    auto names = app.selfTest.featureChecks().declaredNames(false);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("New window from the Dock"); }),
              0);
    // A copy run from Downloads adds no registration row.
    const fs::path copy = home->root() / "Downloads" / "Corvalen.app";
    // The copy below needs the Downloads folder to exist; its own folder is made by the copy.
    fs::create_directories(copy.parent_path());
    fs::copy(home->home().appBundle(), copy, fs::copy_options::recursive);
    // From here on the app takes itself to be the copy in Downloads, although it was launched from
    // the installed bundle.
    mac::sim::setMainBundlePath(copy);
    const auto rows = app.selfTest.featureChecks().run();
    EXPECT_EQ(rowNamed(rows, "Right-click › New: macOS uses"), nullptr) << describe(rows);
    // The declared names leave out the same rows as the run, so the two counts agree even when
    // this Mac has fewer of them.
    EXPECT_EQ(rows.size(), app.selfTest.featureChecks().declaredNames(false).size());
    // The path is set for the whole process and not for this scene, so it is put back by hand.
    mac::sim::setMainBundlePath(home->home().appBundle());
}

TEST_F(FeatureCheckScene, AMissingBlankDocumentIsNamed) {
    auto& app = launch();
    auto blank = mac::Bundle::main().pathForResource("NewItem-Blank", "xlsx");
    // The file has to be there before it is removed; otherwise the test would pass on a bundle
    // that never held it.
    ASSERT_TRUE(blank);
    fs::remove(*blank);
    const auto row = ExplorerAndNewMenuChecks::newDocuments(app.newItem);
    EXPECT_EQ(row.passed, false);
    // The blank is named with its extension, which tells the document types apart, since they
    // share the name "NewItem-Blank".
    EXPECT_EQ(row.detail, "missing [\"NewItem-Blank.xlsx\"]");
}

TEST_F(FeatureCheckScene, TheUsersOwnStateSurvivesTheChecks) {
    auto& app = launch();
    auto standard = mac::Preferences::standard();
    // An unsent review, one the user left and one this version cannot read.
    const ReviewSender::Review mine{5, "Written on the train", "Eve", "Windows 11", true};
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "unreadable");
        if (readable)
            ReviewSender::setPending(mine);
        else
            standard.set(ReviewSender::pendingKey, mac::PrefValue(std::string("not a review")));
        // The stored value is compared as it is, not as a decoded review: the unreadable text has
        // no decoded form and must survive all the same.
        const auto stored = standard.value(ReviewSender::pendingKey);
        const auto row = OutreachChecks::pendingReview();
        EXPECT_EQ(row.passed, true);
        EXPECT_EQ(row.detail, "Tom, 3 stars");
        EXPECT_EQ(standard.value(ReviewSender::pendingKey), stored);
    }
    standard.remove(ReviewSender::pendingKey);
    // With nothing pending, the check has to remove its own review again instead of leaving it to
    // be sent.
    EXPECT_EQ(OutreachChecks::pendingReview().passed, true);
    EXPECT_FALSE(standard.contains(ReviewSender::pendingKey));

    // Option folds with "altTab" already open.
    FixCards::setOptionsOpen({"altTab", "snapping"});
    // The fold was open before the check, so simply closing it at the end would lose the user's
    // choice; the set below must still hold both names.
    EXPECT_EQ(FolderAndDesktopChecks::openFoldRemembered().detail, "remembered");
    EXPECT_EQ(FixCards::optionsOpen(), (std::set<std::string>{"altTab", "snapping"}));

    // An Open Finder shortcut customised, cleared, and left at its default.
    const Shortcut custom(mac::KeyCode::f, Flag::control | Flag::option);
    struct Row {
        const char* what;
        // The outer optional says whether the user changed the shortcut at all, the inner one what
        // it was changed to. "Cleared" is therefore an outer value holding nothing, which differs
        // from no outer value.
        std::optional<std::optional<Shortcut>> set;  // absent: the default
        std::optional<ShortcutAction> commandE;
    } rows[] = {
        {"customised", std::optional<Shortcut>(custom), std::nullopt},
        {"cleared", std::optional<Shortcut>(), std::nullopt},
        {"default", std::nullopt, ShortcutAction::openFinder},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A cleared shortcut takes this branch too, since the outer optional has a value; only the
        // default is reached by a reset.
        if (row.set)
            app.core.shortcuts.set(ShortcutAction::openFinder, *row.set);
        else
            app.core.shortcuts.reset(ShortcutAction::openFinder);
        // Taken after the arrangement and before the check. For the default row it may well be
        // absent, and it must then be absent afterwards.
        const auto stored = standard.value(Shortcuts::key(ShortcutAction::openFinder));
        const auto result = PasteAndSettingsChecks::openFinderShortcut(app.core.shortcuts);
        EXPECT_EQ(result.passed, true);
        EXPECT_EQ(standard.value(Shortcuts::key(ShortcutAction::openFinder)), stored);
        // Command-E belongs to Open Finder only at the default; customised or cleared, it must not
        // come back. This asks the running shortcuts, not the stored value, so both have to be put
        // back.
        EXPECT_EQ(app.core.shortcuts.action(mac::KeyCode::e, Flag::command), row.commandE);
        // Only the customised row has keys of its own to look up, and both optionals must hold a
        // value before they are used.
        if (row.set && *row.set) {
            EXPECT_EQ(app.core.shortcuts.action(custom.code, custom.mods), ShortcutAction::openFinder);
        }
    }
}

}  // namespace
}  // namespace cv::test
