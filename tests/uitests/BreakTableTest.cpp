// The break table: each feature the self-test covers, broken at its last real step in a test
// build, makes the self-test's lines for that feature fail; unbroken, the same lines pass. Each
// row runs only the scripted parts and feature checks that hold its feature's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/core/app/BreakTable.h"
#include "main/selftest/CheckHooks.h"
#include "main/uitests/NewItemTest.h"
#include "main/uitests/VolumeTest.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/FinderScripting.h"
#include "tests/uitests/ScriptedScene.h"

namespace cv::test {
namespace {

// One row ties a break to the lines that prove it. The test runs the row's parts and checks twice,
// first with the break set and then with it cleared. In the first run it judges only the lines in
// failing, and in the second it judges every line written. The rows share one running app and one
// process-wide break, so a row has to be true of an app that earlier rows have already used.
struct BreakRow {
    FeatureBreak which;
    // The scripted parts and the feature-check rows that hold the feature's lines.
    std::set<std::string> parts;
    // Each name here both picks a feature check to run and is the text its result line carries. A
    // row may run a check that it doesn't list in failing: that check's result under the break is
    // left open, but it must still pass once mended.
    std::vector<std::string> checks;
    // The lines that must fail while it is broken.
    std::vector<std::string> failing;
    // The break leaves its feature's state broken: Corvalen starts afresh before the mended run.
    bool relaunch = false;
};

// These texts are compared with the log character for character, so a reworded line in the
// self-test needs the same change here. Otherwise the row stops at its missing line.
const char* const dragSnapLine = "Drag to snap: a window dragged to the left edge fills the left half";
const char* const wheelClickRow = "Mouse wheel: a wheel click scrolls the other way";
const char* const wheelRuleRow =
    "Wheel volume: turning the wheel away turns it up, with either scroll setting";
// Three breaks lean on this one row: the lock itself, a held modifier and a held button. Each has
// to make it fail on its own, so the check can't lose any of the three cases unnoticed.
const char* const inputLockRow = "Self-test: real keys are paused, the test's own get through";
const char* const uninstallRow = "Uninstall only removes Corvalen's own files";
const char* const clipboardRow = "Clipboard history: newest first, no repeats";
const char* const desktopOrderRow = "Desktop top-left: A to Z like Finder (2 before 10, case ignored)";
const char* const livePreviewsRow =
    "Live previews keep updating while shown, and stand still when switched off";
const char* const pauseRow = "Pause turns every fix off, and Resume turns them back on";
const char* const exclusionsRow = "Turning Corvalen off in an app stops every fix there";
const char* const backupRow = "Export & Backup: settings export and import the same";
// The restore break runs this row together with the "off" row but expects only the "off" row to
// fail. Switching on is needed beside it, yet isn't claimed to be broken.
const char* const explorerOnRow =
    "Explorer-style Finder windows: on sets extensions, path bar, status bar and List view";
const char* const explorerOffRow = "Explorer-style Finder windows: off puts the old settings back";
const char* const foldersFirstRow = "Folders first: reads Finder's setting";
const char* const desktopColumnsRow = "Desktop top-left: starts top-left, fills down, then the next column";
const char* const desktopRenamedRow = "Desktop free spot: a renamed icon stays put, a new one moves";
const char* const plainPasteRow = "Paste as plain text: ⌃⌥⇧V, and what you copied is put back exactly";

// Builds the table afresh on each call, because some of its lines come from other tests' own name
// lists. Several breaks may share a failing line, as keepOnTopPin and keepOnTopBorder do, since
// one line can depend on more than one step.
std::vector<BreakRow> breakRows() {
    // The names are asked of the volume test, so a check added there must also fail under both
    // wheel volume breaks without an edit here.
    std::vector<std::string> volumeLines = VolumeTest::checkNames();
    // A copy, so that the extra rule line goes into one list only. Both wheel breaks run
    // wheelRuleRow, but only the broken rule is required to fail it. With the handler broken, that
    // row's result isn't judged.
    std::vector<std::string> ruleLines = volumeLines;
    ruleLines.push_back(wheelRuleRow);
    // The last field is left out, and so false, in every row except desktopSwitchOff, the one row
    // that asks for a fresh start. The braces fill the fields in the order they are declared, so a
    // new field belongs at the end of the struct.
    return {
        {FeatureBreak::dragSnapRelease, {"grabmove"}, {}, {dragSnapLine}},
        {FeatureBreak::scrollReversal, {}, {wheelClickRow}, {wheelClickRow}},
        {FeatureBreak::wheelVolumeHandler, {"volume"}, {wheelRuleRow}, volumeLines},
        {FeatureBreak::wheelVolumeRule, {"volume"}, {wheelRuleRow}, ruleLines},
        {FeatureBreak::inputLock, {}, {inputLockRow}, {inputLockRow}},
        {FeatureBreak::uninstallListing, {}, {uninstallRow}, {uninstallRow}},
        {FeatureBreak::homeEnd, {"textedit"}, {}, {"End goes to end of line", "Home goes to start of line"}},
        {FeatureBreak::altTabRaise, {"alttab"}, {}, {"Alt-Tab switches to the previous window"}},
        {FeatureBreak::snapAssistOffer, {"alttab"}, {}, {"Snap Assist offers your other windows"}},
        {FeatureBreak::grabMove, {"grabmove"}, {}, {"Grab and move: ⌃⌥ + drag inside a window moves it"}},
        {FeatureBreak::keepOnTopPin, {"keepontop"}, {}, {"⌃⌥T pins the window you're in"}},
        {FeatureBreak::keyboardSnap, {"textedit"}, {}, {"Snap left half", "Snap right half"}},
        {FeatureBreak::ctrlAsCommand, {"textedit"}, {}, {"Ctrl+A selects all"}},
        {FeatureBreak::clipboardHistory, {}, {clipboardRow}, {clipboardRow}},
        {FeatureBreak::desktopOrder, {}, {desktopOrderRow}, {desktopOrderRow}},
        {FeatureBreak::greenButton, {"textedit"}, {}, {"Green button fills the screen, not full screen"}},
        {FeatureBreak::closeQuits, {"textedit"}, {}, {"Red close button quits TextEdit"}},
        {FeatureBreak::livePreviews, {}, {livePreviewsRow}, {livePreviewsRow}},
        {FeatureBreak::finderKeys,
         {"finder"},
         {},
         {"F2 then Enter renames", "Backspace goes back", "Alt+↑ goes up a folder", "Alt+← goes back",
          "Alt+→ goes forward", "Shift+Delete asks to delete straight away",
          "⌥Enter (Alt+Enter) opens the same Properties window"}},
        {FeatureBreak::finderCutPaste, {"finder"}, {}, {"Cut and paste moves a file"}},
        {FeatureBreak::endTask, {"taskmanager"}, {}, {"End task quits an app"}},
        {FeatureBreak::pause, {}, {pauseRow}, {pauseRow}},
        {FeatureBreak::exclusions, {}, {exclusionsRow}, {exclusionsRow}},
        {FeatureBreak::plainPaste, {}, {plainPasteRow}, {plainPasteRow}},
        {FeatureBreak::wheelRoad, {}, {wheelClickRow}, {wheelClickRow}},
        {FeatureBreak::keepOnTopUnpin, {"keepontop"}, {}, {"⌃⌥T again lets it go"}},
        {FeatureBreak::grabPointer,
         {"grabmove"},
         {},
         {"Grab and move: the pointer shows a hand or resize arrows while dragging, and goes back after"}},
        {FeatureBreak::backupUnknownMember, {}, {backupRow}, {backupRow}},
        {FeatureBreak::clipboardClickOutside,
         {"finder"},
         {},
         {"Clipboard history opens on its shortcut, and a click outside closes it"}},
        {FeatureBreak::snapAssistClickOutside,
         {"alttab"},
         {},
         {"Snap Assist by mouse: a click outside closes it, a click on a window chooses it"}},
        {FeatureBreak::dockNewWindowClick,
         {"shortcuts"},
         {},
         {"New window from the Dock: a middle click or ⇧-click on Finder's icon opens a window, a plain "
          "click only brings Finder forward"}},
        {FeatureBreak::pauseEnd, {}, {pauseRow}, {pauseRow}},
        {FeatureBreak::addressBarEditKeys, {"finder"}, {}, {"Address bar: ⌘A then ⌘C copies the path"}},
        {FeatureBreak::inputLockHeldModifier, {}, {inputLockRow}, {inputLockRow}},
        {FeatureBreak::newItemMode, {"newitem"}, {}, {NewItemTest::menuCheck}},
        {FeatureBreak::explorerWindowsRestore, {}, {explorerOnRow, explorerOffRow}, {explorerOffRow}},
        {FeatureBreak::newItemLeavesOpen, {"newitem"}, {}, {NewItemTest::madeCheck}},
        {FeatureBreak::foldersFirstSetting, {}, {foldersFirstRow}, {foldersFirstRow}},
        {FeatureBreak::desktopCellSize, {}, {desktopColumnsRow}, {desktopColumnsRow}},
        {FeatureBreak::desktopNewOnKept, {}, {desktopRenamedRow}, {desktopRenamedRow}},
        {FeatureBreak::desktopSwitchOff, {"desktop"}, {}, {"Desktop new file finds a spot by itself"}, true},
        {FeatureBreak::addressBarList, {"finder"}, {}, {"Address bar: suggestions follow what you type"}},
        {FeatureBreak::addressBarHint,
         {"finder"},
         {},
         {"Address bar: a wrong path says so until you type again"}},
        {FeatureBreak::addressBarPaste, {"finder"}, {}, {"Address bar: ⌘X then ⌘V puts the path back once"}},
        {FeatureBreak::newItemDesktop,
         {"desktop"},
         {},
         {"Right-click › New on the desktop: the name is ready to type there, and no window opens"}},
        {FeatureBreak::keepOnTopBorder, {"keepontop"}, {}, {"⌃⌥T pins the window you're in"}},
        {FeatureBreak::keepOnTopShadow,
         {"keepontop"},
         {},
         {"Clicking the copy brings the real window forward"}},
        {FeatureBreak::snapAssistTileTitle, {"alttab"}, {}, {"Snap Assist offers your other windows"}},
        {FeatureBreak::snapMoveTrace, {"textedit"}, {}, {"Snap left half"}},
        {FeatureBreak::grabMoveButtons,
         {"grabmove"},
         {},
         {"Grab and move: ⌃⌥ + a middle click goes on to the app"}},
        {FeatureBreak::otherScreenZone, {"textedit"}, {}, {"⌃⌥⇧ + the other arrow brings it back"}},
        {FeatureBreak::grabMoveLevel,
         {"grabmove"},
         {},
         {"Grab and move: ⌃⌥ + drag inside a window moves it"}},
        {FeatureBreak::taskManagerFirstSample,
         {"taskmanager"},
         {},
         {"Task Manager: Performance shows the figures as soon as it opens"}},
        {FeatureBreak::taskManagerTipOnMinimise,
         {"taskmanager"},
         {},
         {"Task Manager: the tip goes for good after minimising, or with its ✕"}},
        {FeatureBreak::taskManagerSample,
         {"taskmanager"},
         {},
         {"Task Manager minimised: the Dock shows a live CPU meter"}},
        {FeatureBreak::taskManagerKeepsSelection, {"taskmanager"}, {}, {"End task quits an app"}},
        {FeatureBreak::taskManagerTipRoom,
         {"taskmanager"},
         {},
         {"Task Manager: the CPU meter tip sits under the list, covering none of it, as far from it as "
          "from the bottom"}},
        {FeatureBreak::inputLockHeldButton, {}, {inputLockRow}, {inputLockRow}},
        {FeatureBreak::ctrlAsCommandOff,
         {"textedit"},
         {},
         {"Ctrl as ⌘ switched off: Ctrl+A no longer selects all"}},
        {FeatureBreak::excludedAppName, {}, {exclusionsRow}, {exclusionsRow}},
        {FeatureBreak::finderKeysOtherKey,
         {"finder"},
         {},
         {"⌥Enter (Alt+Enter) opens the same Properties window"}},
        {FeatureBreak::switcherPicturesOff,
         {"alttab"},
         {},
         {"Alt-Tab shows window pictures when previews are on, and none when off"}},
        {FeatureBreak::livePreviewsOff, {}, {livePreviewsRow}, {livePreviewsRow}},
        {FeatureBreak::swallowedKeyUp, {"alttab"}, {}, {"Choosing a window snaps it into the other half"}},
        {FeatureBreak::addressBarKeyUp, {"finder"}, {}, {"Address bar goes to a typed path"}},
        {FeatureBreak::dockPreviewSize,
         {"shortcuts"},
         {},
         {"Dock previews: pointing at Finder's icon shows its windows at the size chosen, pointing away "
          "hides "
          "them, and pointing back shows them again"}},
        {FeatureBreak::windowlessAppsSetting,
         {"alttab"},
         {},
         {"Alt-Tab offers an app with every window closed as you chose (apps without windows on or off)"}},
        {FeatureBreak::snapAssistLayout,
         {"alttab"},
         {},
         {"Snap Assist lays its windows out as designed, in one column on a narrow screen, long titles cut "
          "with “…”"}},
        {FeatureBreak::dragSnapDialog,
         {"grabmove"},
         {},
         {"Drag to snap: a dialog dragged to an edge stays where it's dropped"}},
        {FeatureBreak::keepOnTopFrameRate, {"keepontop"}, {}, {"A window over it shows the live copy"}},
        {FeatureBreak::keepOnTopFollow,
         {"keepontop"},
         {},
         {"The border keeps to the window while it's dragged, by its title bar or with ⌃⌥"}},
    };
}

// Mends every break when the test ends, however it ends, and takes back Finder's consent.
struct MendedAtEnd {
    // A failed ASSERT returns from the test body at once, past any mending written further down. A
    // destructor runs on that path too, so the break can't leak into the next test in the same
    // process.
    ~MendedAtEnd() {
        BreakTable::set(std::nullopt);
        // The scripting object is shared by the whole process, so the consent given at the start
        // of the test would otherwise still stand for later tests.
        mac::sim::FinderScripting::shared().reset();
    }
};

// Adds to the scripted scene a run narrowed to one row, and a lookup of one line in what that run
// wrote. Both scripted parts and feature checks come out as the same kind of line, so the test can
// judge them without knowing which is which.
class BreakTableTest : public ScriptedScene {
  protected:
    // The result lines of the row's parts, then its feature checks' rows, as the log writes them.
    std::vector<std::string> limitedRun(const BreakRow& row) {
        std::vector<std::string> lines;
        // Rows built only on feature checks, such as inputLock, have no parts, and for them no
        // scripted run is started at all.
        if (!row.parts.empty())
            lines = results(run(row.parts));
        // Feature checks return results rather than log lines. They are turned into the log's form
        // here so that the six-character prefix and the name can be read the same way as for the
        // scripted parts.
        for (const auto& check : delegate->selfTest.featureChecks().run(row.checks))
            lines.push_back(CheckHooks::resultLine(check));
        return lines;
    }

    // Gives the first line with this name whatever its outcome. An empty result means the line was
    // never written, which the test treats differently from a line that was written and failed.
    static std::optional<std::string> lineNamed(const std::vector<std::string>& lines,
                                                const std::string& name) {
        // The outcome word and its two spaces take six characters, so "FAIL  Snap left half
        // (note)" is compared from "Snap left half" on. The name must then end the line or be
        // followed by two spaces and a bracket. A longer name that merely starts the same way
        // doesn't match, and the length test keeps short lines out.
        for (const auto& line : lines)
            if (line.size() > 6 && (line.substr(6) == name || line.substr(6).starts_with(name + "  (")))
                return line;
        return std::nullopt;
    }
};

// Takes each row through broken run, mending, judging and whole run, in that order. The second run
// matters as much as the first: without it, a line that fails for some other reason would look
// like proof that the break was noticed.
TEST_F(BreakTableTest, EachBreakFailsItsFeaturesLinesAndTheyPassUnbroken) {
    // In a build without the table, setting a break could make nothing fail, so the test is
    // skipped rather than reported as failing.
    if (!BreakTable::built())
        GTEST_SKIP() << "the break table is built only with -DCORVALEN_BREAK_TABLE=ON";
    // Made before the first break is set, so every way out of the test from here on goes through
    // its destructor.
    MendedAtEnd mended;
    secondScreen();
    // The Dock, for the rows that click Finder's icon in it; Finder's consent to be scripted,
    // for the desktop rows.
    mac::sim::Dock::start(scene->desktop());
    // Consent is given before the app is launched, so the desktop rows find Finder open to
    // scripting from the start.
    mac::sim::FinderScripting::shared().consent = mac::sim::FinderScripting::Consent::allowed;
    scene->settle();
    launch();
    // The app launched above serves all the rows, apart from the fresh start a row may ask for.
    // State a row leaves behind is therefore what the next row meets.
    for (const auto& row : breakRows()) {
        // Names the break in every failure below. Rows that share a line, such as pause and
        // pauseEnd, couldn't be told apart by the line's text alone.
        SCOPED_TRACE(std::string(BreakTable::name(row.which)));
        BreakTable::set(row.which);
        const auto broken = limitedRun(row);
        // Mended before anything is judged, and before a relaunch, so that the fresh app starts up
        // with the feature working.
        BreakTable::set(std::nullopt);
        if (row.relaunch) {
            // The old app is destroyed before the new one is launched, so the two never run side
            // by side.
            delegate.reset();
            launch();
        }
        // Only the listed lines are judged here. A break may upset other lines of the same part,
        // and that is allowed.
        for (const auto& name : row.failing) {
            const auto line = lineNamed(broken, name);
            // A missing line ends the whole test, not just this row, because there is nothing to
            // judge. Everything the run wrote is printed, which shows whether the name was
            // misspelt or the part ended before reaching it.
            ASSERT_TRUE(line) << name << "\n" << testing::PrintToString(broken);
            // The line must really fail. A SKIP is no proof that the break was noticed, so it
            // counts against the row just as a PASS does.
            EXPECT_TRUE(line->starts_with("FAIL  ")) << *line;
        }

        // A broken feature may end its part early; mended, the part writes every line, each a pass.
        const auto whole = limitedRun(row);
        // Looked up by name first, because the loop below judges only lines that exist and would
        // be content with a part that wrote none.
        for (const auto& name : row.failing)
            EXPECT_TRUE(lineNamed(whole, name)) << name;
        // Covers every line of the parts and checks, including those the row doesn't name. A SKIP
        // fails here as well, so each row needs a scene in which all its lines can really run.
        for (const auto& line : whole)
            EXPECT_TRUE(line.starts_with("PASS  ")) << line;
    }
}

}  // namespace
}  // namespace cv::test
