// Dock previews and new windows from the Dock, driven through the simulated event stream in
// virtual time; the panel's layout rules as tables.
#include <gtest/gtest.h>

#include <functional>

#include "main/core/app/Coordinates.h"
#include "main/core/keys/EventFlags.h"
#include "main/switcher/DockNewWindow.h"
#include "main/switcher/DockPreviews.h"
#include "main/windows/WindowPreviews.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/support/AppearancePictures.h"
#include "tests/switcher/SwitcherScene.h"

namespace cv {
namespace {

using mac::sim::Dock;

// An application whose File menu's Command-N needs Shift, or is disabled.
class FussyApp : public mac::sim::GenericApp {
  public:
    // The one flag picks which obstacle the menu item has: true gives an enabled item that needs
    // Shift, false gives a plain Command-N item that is disabled. The item is therefore never both
    // at once, and each launch checks a single reason for leaving it alone.
    FussyApp(bool shifted) : GenericApp("com.example.Fussy", "Fussy"), shifted_(shifted) {}
    std::vector<mac::sim::Menu> menus() override {
        auto out = SimApp::menus();
        // Inserting at begin() + 2 needs at least two menus from SimApp::menus(); with fewer the
        // iterator would lie past the end.
        out.insert(out.begin() + 2,
                   mac::sim::Menu{"File",
                                  {{"New Thing", "n", shifted_ ? mac::MenuItemModifier::shift : 0, shifted_,
                                    [this] { ++newThings; }}}});
        return out;
    }
    // Goes up when the File item is really chosen, so a value of 0 shows that nobody pressed it.
    int newThings = 0;

  private:
    bool shifted_;
};

// Each test starts with a Finder window, two TextEdit documents and a running Dock, the pointer
// away from the icons. Tests then move or click the simulated mouse, let virtual time pass and
// look at previews(). Since time only moves through wait and settle, delays can be pinned between
// two short waits.
class DockPreviewsTest : public test::SwitcherScene {
  protected:
    // The base SetUp comes first because scene, home and delegate are used right after it. The
    // second document is opened last and so lies in front of the first, which the tile click test
    // counts on.
    void SetUp() override {
        SwitcherScene::SetUp();
        finder = &scene->launch<mac::sim::Finder>();
        finder->openFolder(home->home().root());
        editor = &scene->launch<mac::sim::TextEdit>();
        firstDoc = editor->newDocument();
        secondDoc = editor->newDocument();
        scene->settle();
        dock = &Dock::start(scene->desktop());
        dock->restart();
        scene->settle();
        // This is the place the tests return to when the pointer has to leave both the icons and
        // the panel.
        scene->moveMouse({700, 300});
        scene->wait(0.2);
    }

    DockPreviews& previews() { return delegate->dockPreviews; }
    mac::Rect icon(const std::string& bundle) {
        // Both the identifier and the kind must match, so a folder or the Bin is never taken for
        // an application. The items are read on each call, so after a Dock restart the new frame
        // is answered.
        for (const auto& item : dock->items())
            if (item.bundleIdentifier == bundle && item.kind == Dock::Item::application)
                return item.frame;
        // ADD_FAILURE marks the test as failed but lets it run on, hence the empty rectangle as an
        // answer.
        ADD_FAILURE() << "no Dock icon for " << bundle;
        return {};
    }
    mac::Point centre(const mac::Rect& r) { return {r.midX(), r.midY()}; }
    int32_t frontPid() { return scene->desktop().frontmostPid(); }
    // The frontmost ordinary window.
    uint32_t frontWindow() {
        // Takes the first window on layer 0 that is on screen, which skips windows on other
        // layers; 0 means there is none.
        for (const auto* w : scene->windows().ordered())
            if (w->spec.layer == 0 && scene->windows().isOnScreen(*w))
                return w->number;
        return 0;
    }
    bool running(const std::string& bundle) {
        return !mac::RunningApplication::withBundleIdentifier(bundle).empty();
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (size_t i = 0; i < previews().tileCount(); ++i)
            out.push_back(previews().tileTitle(i));
        return out;
    }
    // Rests the pointer on an icon long enough for its panel.
    void rest(const std::string& bundle) {
        // 0.6 seconds is more than the wait for a first panel, which the first test pins between
        // 0.38 and 0.48 seconds.
        scene->moveMouse(centre(icon(bundle)));
        scene->wait(0.6);
    }

    // These point at objects that launch and Dock::start hand out by reference; the fixture never
    // deletes them. A test that launches afresh has to assign them again before using them.
    mac::sim::Finder* finder = nullptr;
    mac::sim::TextEdit* editor = nullptr;
    uint32_t firstDoc = 0, secondDoc = 0;
    Dock* dock = nullptr;
};

TEST_F(DockPreviewsTest, RestingOnAnIconShowsItsWindowsAfterTheFirstLookupThatFoundIt) {
    const mac::Rect textEdit = icon("com.apple.TextEdit");
    scene->moveMouse(centre(textEdit));
    // Wandering over the same icon does not restart the wait.
    for (int i = 0; i < 3; ++i) {
        // The last of these moves comes 0.2 seconds after the first lookup, and the loop ends with
        // it. If a move restarted the wait, the panel would come at least that much later and miss
        // the check below.
        scene->wait(0.1);
        scene->moveMouse({textEdit.midX() + i * 3, textEdit.midY() - i * 2});
    }
    // The two checks around the end of the wait bracket it: nothing shows yet after this step, and
    // 0.1 seconds later the panel has to be there.
    scene->wait(0.08);
    EXPECT_FALSE(previews().isShowing());
    scene->wait(0.1);
    ASSERT_TRUE(previews().isShowing());
    EXPECT_EQ(previews().shownFor(), editor->pid());
    EXPECT_EQ(titles().size(), 2u);
    EXPECT_EQ(delegate->core.usage.total({Fix::dockPreviews}), 1);

    // The panel stands 30 points above the icon, centred on it, 84 points high without pictures.
    const mac::Rect panel = Coordinates::flip(previews().panel()->frame());
    // The panel's frame counts y upwards and the icon's counts it downwards, so the frame is
    // flipped before the two are compared. After the flip maxY is the panel's lower edge, and 30
    // less than the icon's top means 30 points above it.
    EXPECT_DOUBLE_EQ(panel.maxY(), textEdit.minY() - 30);
    EXPECT_DOUBLE_EQ(panel.midX(), textEdit.midX());
    // 84 is the 64 points of a tile without a picture plus a margin of 10 above and below.
    EXPECT_DOUBLE_EQ(panel.height(), 84);
}

// Windows of other applications in front, however many, never hide an application's own.
TEST_F(DockPreviewsTest, AnIconShowsItsWindowsBehindThirtyFiveOthers) {
    auto& crowd = scene->launch("com.example.Crowd", "Crowd");
    for (int i = 0; i < 35; ++i)
        scene->openWindow(crowd, "Crowd " + std::to_string(i), {100.0 + i, 100, 400, 300});
    // Activating the crowd puts its 35 windows before TextEdit's two, so a lookup that stopped
    // after a fixed number of windows would miss them.
    scene->desktop().activate(crowd.pid());
    scene->settle();
    rest("com.apple.TextEdit");
    ASSERT_TRUE(previews().isShowing());
    EXPECT_EQ(previews().shownFor(), editor->pid());
    EXPECT_EQ(titles().size(), 2u);
    EXPECT_TRUE(cv::test::writeBothAppearances(*scene, "switcher", "dock-panel-behind-35"));
}

TEST_F(DockPreviewsTest, MovingToAnotherIconSwapsThePanelShortlyAfter) {
    rest("com.apple.TextEdit");
    ASSERT_EQ(previews().shownFor(), editor->pid());
    scene->moveMouse(centre(icon("com.apple.finder")));
    // The swap is bracketed between 0.03 and 0.07 seconds after the move, far shorter than the
    // wait for a first panel, because a panel is already up.
    scene->wait(0.03);
    EXPECT_EQ(previews().shownFor(), editor->pid());
    scene->wait(0.04);
    EXPECT_EQ(previews().shownFor(), finder->pid());
    // Moving on to another application counts another showing.
    EXPECT_EQ(delegate->core.usage.total({Fix::dockPreviews}), 2);
}

TEST_F(DockPreviewsTest, ThePanelStaysWhenThePointerReachesItInTimeAndHidesOtherwise) {
    const mac::Rect textEdit = icon("com.apple.TextEdit");
    // The two pauses lie on either side of the time the panel waits before hiding: after 0.1
    // seconds it is still there to be reached, after 0.4 it has gone.
    for (double pause : {0.1, 0.4}) {
        rest("com.apple.TextEdit");
        ASSERT_TRUE(previews().isShowing());
        // The gap between icon and panel lies outside both.
        scene->moveMouse({textEdit.midX(), textEdit.minY() - 20});
        scene->wait(pause);
        // On the longer pause the panel is hidden by now and its frame is still read, so panel()
        // has to keep answering a window after a hide.
        const mac::Rect panel = Coordinates::flip(previews().panel()->frame());
        // Three points inside the panel's lower edge, the first part a pointer coming up from the
        // icon meets.
        scene->moveMouse({panel.midX(), panel.maxY() - 3});
        scene->wait(0.5);
        EXPECT_EQ(previews().isShowing(), pause < 0.3) << pause;
        // Leaving the panel as well must hide it, and the next pass then starts with no panel
        // showing.
        scene->moveMouse({700, 300});
        scene->wait(0.5);
        EXPECT_FALSE(previews().isShowing());
    }
}

TEST_F(DockPreviewsTest, IconsOfApplicationsNotRunningShowNothingAndAClickOnTheIconHides) {
    ASSERT_FALSE(running("com.apple.ActivityMonitor"));
    rest("com.apple.ActivityMonitor");
    EXPECT_FALSE(previews().isShowing());
    // Neither a folder nor the Bin is an application.
    dock->keptFolders = {home->home().documents().string()};
    dock->showsBin = true;
    // The restart comes after both settings are changed and before items() is read, so that the
    // folder and the Bin are among the icons.
    dock->restart();
    scene->settle();
    for (auto kind : {Dock::Item::folder, Dock::Item::bin})
        for (const auto& item : dock->items())
            if (item.kind == kind) {
                scene->moveMouse(centre(item.frame));
                scene->wait(0.6);
                EXPECT_FALSE(previews().isShowing()) << item.name;
            }

    rest("com.apple.TextEdit");
    ASSERT_TRUE(previews().isShowing());
    // The click has to hide the panel at once, well within the 0.05 seconds, and not only after
    // the time allowed for leaving an icon.
    scene->click(centre(icon("com.apple.TextEdit")));
    scene->wait(0.05);
    EXPECT_FALSE(previews().isShowing());
    // The next move that finds the icon brings it back after the full wait.
    scene->wait(0.1);
    // The wait counts from this move: nothing at 0.3 seconds, the panel by 0.5. That is the wait
    // for a first panel and not the short swap, so a click ends the hover completely.
    scene->moveMouse({icon("com.apple.TextEdit").midX() + 2, icon("com.apple.TextEdit").midY()});
    scene->wait(0.3);
    EXPECT_FALSE(previews().isShowing());
    scene->wait(0.2);
    EXPECT_TRUE(previews().isShowing());
}

TEST_F(DockPreviewsTest, ATileClickRaisesItsWindowAndHidesThePanel) {
    // The first document is behind the second.
    rest("com.apple.TextEdit");
    ASSERT_EQ(previews().tileCount(), 2u);
    // With exactly two tiles, a first tile that doesn't carry the first document's title leaves
    // only the second; the ASSERT on the count makes this sound.
    size_t behind = previews().tileTitle(0) == scene->windows().window(firstDoc)->spec.title ? 0 : 1;
    scene->click(previews().tileCentre(behind));
    scene->wait(0.3);
    EXPECT_FALSE(previews().isShowing());
    EXPECT_EQ(frontWindow(), firstDoc);
}

TEST_F(DockPreviewsTest, MinimisedWindowsAreMarkedAndTurningTheFixOffStillHidesTheShowingPanel) {
    scene->windows().setMinimised(firstDoc, true);
    scene->settle();
    rest("com.apple.TextEdit");
    ASSERT_EQ(previews().tileCount(), 2u);
    const std::string minimised = scene->windows().window(firstDoc)->spec.title + " (minimised)";
    // Either tile may carry the mark, so the test doesn't depend on where a minimised window is
    // placed in the order.
    EXPECT_TRUE(titles()[0] == minimised || titles()[1] == minimised);

    // The fix goes off while the panel is up. Leaving must still hide it, or it would stay on
    // screen with nothing to remove it; a new rest then shows nothing.
    setOn(Fix::dockPreviews, false);
    scene->moveMouse({700, 300});
    scene->wait(0.5);
    EXPECT_FALSE(previews().isShowing());
    rest("com.apple.TextEdit");
    EXPECT_FALSE(previews().isShowing());
}

// The hover's states hold whatever becomes of the fix while the pointer rests on an icon: leaving
// the icon returns to idle, and the show timer shows nothing once the fix no longer applies or
// the pointer has gone. No panel comes up afterwards, however long one waits.
TEST_F(DockPreviewsTest, AHoverEndsWhateverBecomesOfTheFixMeanwhile) {
    // The first row's middle click relies on this second fix to bring TextEdit forward.
    setOn(Fix::dockNewWindow, true);
    struct Row {
        const char* what;
        std::function<void()> meanwhile;  // while the pointer rests, before the show timer ends
        bool moveAway;
    } rows[] = {
        {"TextEdit excluded, brought to the front by a middle click",
         [&] { scene->click(centre(icon("com.apple.TextEdit")), 0, mac::MouseButton::center); }, true},
        {"the switch turned off, the pointer still there", [&] { setOn(Fix::dockPreviews, false); }, false},
        {"the switch turned off, the pointer moved away", [&] { setOn(Fix::dockPreviews, false); }, true},
    };
    // The exclusion holds for every row, but it doesn't stop a hover from starting while Finder is
    // in front, as the ASSERT on hoverApp() shows. Only the first row brings the excluded
    // application itself forward.
    delegate->core.excludedApps.add("com.apple.TextEdit");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Two rows turn the fix off and one changes the front application, so each pass puts both
        // back before it starts.
        setOn(Fix::dockPreviews, true);
        activate(*finder);
        scene->moveMouse({700, 300});
        scene->wait(0.5);
        scene->moveMouse(centre(icon("com.apple.TextEdit")));
        scene->wait(0.1);
        // After 0.1 seconds the hover is noted but its show timer is still running, which is the
        // state the row's action has to interrupt.
        ASSERT_TRUE(previews().hoverApp());
        row.meanwhile();
        scene->wait(0.05);
        if (row.moveAway) {
            scene->moveMouse({700, 300});
            scene->press(mac::KeyCode::a);
        }
        // Four seconds is many times the show delay, so a timer left over from the hover would
        // have fired by now.
        scene->wait(4);
        EXPECT_FALSE(previews().isShowing());
        // Only a pointer that has left must have ended the hover. Where it stays on the icon, the
        // state is left open and just the missing panel is checked.
        if (row.moveAway) {
            EXPECT_FALSE(previews().hoverApp());
        }
    }
}

TEST_F(DockPreviewsTest, PicturesComeWhenAllowedAtTwiceTheTileSize) {
    WindowPreviews::setEnabled(true);
    rest("com.apple.TextEdit");
    ASSERT_TRUE(previews().isShowing());
    // Captures are finished once for the panel's first pictures and again after the wait, for
    // those asked for in between.
    finishCaptures();
    scene->wait(0.3);
    finishCaptures();
    EXPECT_TRUE(previews().tileHasPicture(0));
    ASSERT_NE(previews().live(), nullptr);
    EXPECT_GT(previews().live()->streamCount(), 0u);
    const mac::Rect panel = previews().panel()->frame();
    // Two tiles of 220 points, a gap of 8 and a margin of 10 on each side make 468 points; the
    // height is 170 plus the same two margins.
    EXPECT_DOUBLE_EQ(panel.width(), 2 * 220 + 8 + 20);
    EXPECT_DOUBLE_EQ(panel.height(), 190);
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "dock-previews-bottom.png"));
    scene->moveMouse({700, 300});
    scene->wait(0.5);
    // The live streams have to end with the panel, or windows would go on being captured with
    // nothing to show them.
    EXPECT_EQ(previews().live(), nullptr);
}

TEST_F(DockPreviewsTest, ControlOptionDigitPressesThatApplicationOfTheDock) {
    setOn(Fix::windowsShortcuts, true);
    // Finder, TextEdit, Activity Monitor, ...: the third is Activity Monitor.
    ASSERT_GE(previews().dockAppItems().size(), 3u);
    scene->press(mac::KeyCode::three, Flag::control | Flag::option);
    scene->wait(0.2);
    EXPECT_TRUE(running("com.apple.ActivityMonitor"));

    // With two items the third digit does nothing.
    dock->keptApplications = {};
    // Emptying the kept applications isn't enough, since a running application has an icon too.
    // With Activity Monitor ended, Finder and TextEdit are the two that remain.
    for (const auto& app : mac::RunningApplication::withBundleIdentifier("com.apple.ActivityMonitor"))
        app.forceTerminate();
    scene->settle();
    dock->restart();
    ASSERT_EQ(previews().dockAppItems().size(), 2u);
    // The front application is noted before the key press, because it is the press that must
    // change nothing, whoever is in front after the termination.
    const int32_t before = frontPid();
    scene->press(mac::KeyCode::three, Flag::control | Flag::option);
    scene->wait(0.2);
    EXPECT_EQ(frontPid(), before);
    EXPECT_FALSE(running("com.apple.ActivityMonitor"));
}

TEST_F(DockPreviewsTest, ARestartedDockIsFoundAtTheNextReadOfItsFrame) {
    const auto before = previews().findDock();
    ASSERT_TRUE(before);
    mac::Preferences::domain(mac::Preferences::dockDomain).set("orientation", mac::PrefValue("left"));
    dock->restart();
    scene->settle();
    // Right after the restart the quick lookup still answers the old frame. It is read again only
    // once 3.1 seconds have passed, so callers must bear an outdated frame for a few seconds.
    EXPECT_EQ(previews().findDockQuickly(), before);
    scene->wait(3.1);
    const auto after = previews().findDockQuickly();
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    EXPECT_LT(after->minX(), 10);

    // On a left Dock the panel stands 8 points right of the icon and of the Dock's edge, one tile
    // per row.
    rest("com.apple.TextEdit");
    ASSERT_TRUE(previews().isShowing());
    const mac::Rect panel = Coordinates::flip(previews().panel()->frame());
    // The distance from the icon is a range because the panel keeps 8 points from the Dock's edge
    // as well, which lies further right than the icon's.
    EXPECT_GE(panel.minX(), icon("com.apple.TextEdit").maxX() + 8);
    EXPECT_LE(panel.minX(), icon("com.apple.TextEdit").maxX() + 20);
    // One column of 200-point tiles plus the two margins of 10.
    EXPECT_DOUBLE_EQ(panel.width(), 220);
    EXPECT_TRUE(scene->writePng(::testing::TempDir() + "dock-previews-left.png"));
}

TEST_F(DockPreviewsTest, WithoutAccessibilityNoPanelShows) {
    // The old delegate goes before prepare(false) and launch() set up a new one without the
    // permission; the applications and the Dock are then started again for it.
    delegate.reset();
    prepare(false);
    launch();
    finder = &scene->launch<mac::sim::Finder>();
    finder->openFolder(home->home().root());
    dock = &Dock::start(scene->desktop());
    dock->restart();
    scene->settle();
    EXPECT_EQ(previews().findDock(), std::nullopt);
    EXPECT_TRUE(previews().dockAppItems().empty());
    // The move is handed straight to the previews, so the check holds even if no mouse event would
    // reach them without the permission.
    previews().mouseMoved(centre(icon("com.apple.finder")));
    scene->wait(0.6);
    EXPECT_FALSE(previews().isShowing());
}

TEST_F(DockPreviewsTest, ABusyDockIsAskedWithAShortTimeOutAndShowsNothing) {
    // A delay of one second outlasts the previews' own time-out, so their lookup fails and the
    // hover never starts.
    dock->answerDelay = 1.0;
    rest("com.apple.TextEdit");
    EXPECT_FALSE(previews().isShowing());
    // Other askers keep the system's default time-out: the same Dock still answers them.
    const mac::Rect textEdit = icon("com.apple.TextEdit");
    EXPECT_TRUE(mac::AXElement::systemWide().elementAtPosition(centre(textEdit)).ok());
    dock->answerDelay = 0;
    // The pointer leaves first, so that the second rest is a new arrival on an icon of a Dock that
    // answers again.
    scene->moveMouse({700, 300});
    scene->wait(0.1);
    rest("com.apple.TextEdit");
    EXPECT_TRUE(previews().isShowing());
}

// --- New windows from the Dock.

TEST_F(DockPreviewsTest, AMiddleClickOnARunningApplicationsIconOpensANewWindow) {
    setOn(Fix::dockNewWindow, true);
    // TextEdit is brought forward so that Finder in front afterwards can only come from the click.
    activate(*editor);
    const size_t windows = finder->browserWindows().size();
    scene->click(centre(icon("com.apple.finder")), 0, mac::MouseButton::center);
    // The action has two steps: after 0.1 seconds Finder is in front but has no new window, and by
    // 0.3 seconds it has exactly one more. Asking for the window before the application is in
    // front would break the order checked here.
    scene->wait(0.1);
    EXPECT_EQ(frontPid(), finder->pid());
    EXPECT_EQ(finder->browserWindows().size(), windows);
    scene->wait(0.2);
    EXPECT_EQ(finder->browserWindows().size(), windows + 1);
    EXPECT_EQ(delegate->core.usage.total({Fix::dockNewWindow}), 1);
}

TEST_F(DockPreviewsTest, AShiftClickOpensAnApplicationThatIsNotRunningAndShiftCommandGoesToTheDock) {
    setOn(Fix::dockNewWindow, true);
    scene->click(centre(icon("com.apple.ActivityMonitor")), Flag::shift);
    scene->wait(0.3);
    EXPECT_TRUE(running("com.apple.ActivityMonitor"));
    EXPECT_EQ(delegate->core.usage.total({Fix::dockNewWindow}), 1);

    // Shift with Command is no trigger: the Dock gets the click and brings Finder forward.
    activate(*editor);
    const size_t windows = finder->browserWindows().size();
    // The unchanged window count and usage total show that the fix stayed out of it, while Finder
    // in front shows that the click did reach the Dock.
    scene->click(centre(icon("com.apple.finder")), Flag::shift | Flag::command);
    scene->wait(0.3);
    EXPECT_EQ(frontPid(), finder->pid());
    EXPECT_EQ(finder->browserWindows().size(), windows);
    EXPECT_EQ(delegate->core.usage.total({Fix::dockNewWindow}), 1);
}

TEST_F(DockPreviewsTest, AnApplicationWhoseCommandNNeedsShiftOrIsDisabledIsOnlyActivated) {
    setOn(Fix::dockNewWindow, true);
    test::installApp("com.example.Fussy", "/Applications/Fussy.app");
    for (bool shifted : {true, false}) {
        auto& fussy = scene->launch<FussyApp>(shifted);
        window(fussy, "Fussy doc");
        dock->restart();
        scene->settle();
        activate(*editor);
        // The new-window code is called directly with the bundle's file URL, so this test depends
        // on neither a click nor the icon's place.
        delegate->dockNewWindow.open("file://" + *mac::RunningApplication::withPid(fussy.pid())->bundlePath(),
                                     delegate->core.environment);
        scene->wait(0.4);
        // Fussy in front proves that the call did its first step, so the zero below means the item
        // was refused and not that nothing happened at all.
        EXPECT_EQ(frontPid(), fussy.pid()) << shifted;
        EXPECT_EQ(fussy.newThings, 0) << shifted;
        EXPECT_EQ(DockNewWindow::newWindowItem(*mac::RunningApplication::withPid(fussy.pid())), std::nullopt);
        // Ended before the next pass, so that only one Fussy runs at a time and the bundle can't
        // lead to the one with the other flag.
        mac::RunningApplication::withPid(fussy.pid())->forceTerminate();
        scene->settle();
    }
    // Finder's New Finder Window is plain Command-N, found though "New Folder" follows it with Shift.
    EXPECT_TRUE(DockNewWindow::newWindowItem(*mac::RunningApplication::withPid(finder->pid())));
}

// --- Tables.

TEST(DockPreviewsLayout, PanelsFollowTheDocksSideAndStayInsideTheUsableArea) {
    const mac::Rect area{0, 70, 1440, 806};  // screen coordinates: Dock below, menu bar above
    struct Case {
        const char* name;
        const char* orientation;
        mac::Rect icon;
        size_t windows;
        mac::Size tile;
        size_t count;
        mac::Rect panel;
    };
    const mac::Size small{220, 170}, medium{330, 255}, plain{200, 64};
    // The first row puts a panel of 220 + 20 = 240 points around the icon's centre at 720, so x is
    // 600, and 30 above the icon's top at 58, so y is 88. Of twelve tiles six fit, 6 × 220 + 5 × 8
    // + 20 = 1380; a seventh would need 1608 of 1440. The far right panel would end at 1524 and is
    // pushed back to 1432, 8 points inside the area.
    const Case cases[] = {
        {"one window", "bottom", {696, 10, 48, 48}, 1, small, 1, {600, 88, 240, 190}},
        {"twelve of them", "bottom", {696, 10, 48, 48}, 12, small, 6, {30, 88, 1380, 190}},
        {"no pictures", "bottom", {696, 10, 48, 48}, 3, plain, 3, {402, 88, 636, 84}},
        {"far right", "bottom", {1380, 10, 48, 48}, 1, small, 1, {1192, 88, 240, 190}},
        {"left Dock", "left", {11, 400, 48, 48}, 2, medium, 2, {78, 155, 350, 538}},
        {"Left is bottom", "Left", {696, 10, 48, 48}, 1, small, 1, {600, 88, 240, 190}},
        {"right Dock", "right", {1381, 400, 48, 48}, 1, plain, 1, {1153, 382, 220, 84}},
    };
    // With the Dock on the left the area begins at 70. The panel starts at 78, 8 past that edge,
    // since 8 past the icon would only be 67.
    const mac::Rect leftArea{70, 0, 1370, 876};
    for (const Case& c : cases) {
        const bool left = std::string_view(c.orientation) == "left";
        const auto l = DockPreviews::layout(c.icon, left ? leftArea : area, c.orientation, c.windows, c.tile);
        EXPECT_EQ(l.count, c.count) << c.name;
        EXPECT_EQ(l.panel, c.panel) << c.name << ": " << l.panel.minX() << "," << l.panel.minY() << " "
                                    << l.panel.width() << "×" << l.panel.height();
        // A fatal check, because tiles[0] is read next and an empty list would be read out of
        // bounds.
        ASSERT_EQ(l.tiles.size(), c.count) << c.name;
        // The first window is on the left, or on top of a side Dock's column.
        EXPECT_EQ(l.tiles[0].minX(), 10) << c.name;
        // Tiles are placed in the panel's own coordinates with y counting upwards, so the first
        // one's maxY lies 10 below the top. In the left Dock's 538-point panel that is 528.
        EXPECT_EQ(l.tiles[0].maxY(), l.panel.height() - 10) << c.name;
    }
}

TEST(DockPreviewsLayout, TileSizesAndTheSizeOption) {
    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    // The preferences are pointed at a temporary home before standard() is used, so the values
    // stored below don't reach the real ones.
    mac::sim::setPreferencesFolder(home.home().preferences());
    struct Case {
        std::optional<mac::PrefValue> stored;
        DockPreviews::Size size;
    };
    // Stored values are matched exactly: "Large" with a capital, an unknown word, a number or no
    // value at all give the small size.
    const Case cases[] = {{std::nullopt, DockPreviews::Size::small},
                          {mac::PrefValue("medium"), DockPreviews::Size::medium},
                          {mac::PrefValue("large"), DockPreviews::Size::large},
                          {mac::PrefValue("Large"), DockPreviews::Size::small},
                          {mac::PrefValue("huge"), DockPreviews::Size::small},
                          {mac::PrefValue(2), DockPreviews::Size::small}};
    auto prefs = mac::Preferences::standard();
    for (const Case& c : cases) {
        if (c.stored)
            prefs.set(DockPreviews::sizeKey, *c.stored);
        else
            prefs.remove(DockPreviews::sizeKey);
        EXPECT_EQ(DockPreviews::size(), c.size);
    }
    // Medium is 1.5 times and large 2.25 times the small size; 170 × 2.25 is 382.5 and is rounded
    // up to 383.
    EXPECT_EQ(DockPreviews::tileSize(true, DockPreviews::Size::small), (mac::Size{220, 170}));
    EXPECT_EQ(DockPreviews::tileSize(true, DockPreviews::Size::medium), (mac::Size{330, 255}));
    EXPECT_EQ(DockPreviews::tileSize(true, DockPreviews::Size::large), (mac::Size{495, 383}));
    // Without pictures the size option makes no difference to a tile.
    for (auto s : DockPreviews::allSizes())
        EXPECT_EQ(DockPreviews::tileSize(false, s), (mac::Size{200, 64}));
    EXPECT_EQ(DockPreviews::title(DockPreviews::Size::medium), "Medium");
}

}  // namespace
}  // namespace cv
