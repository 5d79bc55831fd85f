/*
 * Drives a simulated desktop through a Scene and checks what the platform calls for windows,
 * screens and the cursor then report. Before each test the fixture builds one 1440 × 900 screen
 * and an app with two overlapping windows. A test acts through the scene, by mouse or by direct
 * calls on its windows, and reads the outcome from the simulator's records or from free functions
 * such as copyWindowList, which take no scene yet answer for this one. Window frames and mouse
 * points count y down from the top left, screen frames count it up from the bottom left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Cursor.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/WindowList.h"
#include "platform/sim/Scene.h"

using namespace mac;
using mac::sim::Scene;

namespace {

// Window numbers of the normal-layer windows in a list, front to back.
std::vector<uint32_t> normalWindows(uint32_t options, uint32_t relativeTo = 0) {
    std::vector<uint32_t> out;
    // Windows on other layers are dropped, such as the desktop picture that the on-screen list
    // also carries, so a test can compare the whole result with the windows it opened.
    for (const WindowInfo& w : copyWindowList(options, relativeTo))
        if (w.layer == WindowLayer::normal)
            out.push_back(w.number);
    return out;
}

class Desktop : public ::testing::Test {
  protected:
    Desktop() {
        primary = scene.addScreen(1440, 900);
        app = &scene.launch("com.example.editor", "Editor");
        a = scene.openWindow(*app, "A", {100, 100, 500, 400});
        // Opened last, B starts in front. It covers A from x 300 to 600 and y 200 to 500, so a
        // click meant for A must land in its top 100 or left 200 points.
        b = scene.openWindow(*app, "B", {300, 200, 500, 400});
    }
    // The lookup gives null for a closed window and is not checked here, so n must name an open
    // one.
    Rect frame(uint32_t n) { return scene.windows().window(n)->frame; }

    Scene scene;
    uint32_t primary = 0;
    sim::GenericApp* app = nullptr;
    uint32_t a = 0, b = 0;
};

TEST_F(Desktop, DraggingATitleBarMovesTheWindowAndDraggingContentDoesNot) {
    // The press is 10 below A's top edge and above B's. The pointer travels by (120, 80), which
    // takes A's origin from (100, 100) to (220, 180).
    scene.drag({400, 110}, {520, 190});
    EXPECT_EQ(frame(a).origin, (Point{220, 180}));
    // Only the pointer's moves reach the application; the press, drags and release are the
    // window server's.
    EXPECT_TRUE(std::all_of(app->mouse.begin(), app->mouse.end(), [](const Event& e) {
        return e.type() == EventType::mouseMoved;
    })) << "a title-bar drag is the window server's";

    // The press is well below both title bars, so no window moves and the app receives at least a
    // press, a drag and a release.
    scene.drag({600, 400}, {700, 450});
    EXPECT_EQ(frame(b).origin, (Point{300, 200}));
    EXPECT_GE(app->mouse.size(), 3u);

    // The title bar stops below the menu bar (short of the screen's top edge, where the drag
    // would tile the window).
    scene.drag({500, 190}, {500, 10});
    // A's top was at 180 and the pointer went up by 180, so without the limit the top would be at
    // 0.
    EXPECT_EQ(frame(a).minY(), sim::Desktop::menuBarHeight);
}

TEST_F(Desktop, TheWindowListFollowsRaising) {
    EXPECT_EQ(normalWindows(WindowListOption::onScreenOnly), (std::vector<uint32_t>{b, a}));
    scene.click({150, 300});  // a part of A that B does not cover
    EXPECT_EQ(normalWindows(WindowListOption::onScreenOnly), (std::vector<uint32_t>{a, b}));
    scene.windows().raise(b);
    EXPECT_EQ(normalWindows(WindowListOption::onScreenOnly), (std::vector<uint32_t>{b, a}));
}

TEST_F(Desktop, ListOptionsSelectWindowsRelativeToOne) {
    uint32_t c = scene.openWindow(*app, "C", {50, 50, 300, 200});
    using namespace WindowListOption;
    struct Case {
        uint32_t options;
        uint32_t relativeTo;
        std::vector<uint32_t> want;
    };
    // With C opened last the order is C, B, A. Above and below leave out B itself unless
    // includingWindow is added, and the result stays front to back.
    for (const Case& k : {Case{includingWindow, b, {b}}, Case{onScreenAboveWindow, b, {c}},
                          Case{onScreenAboveWindow | includingWindow, b, {c, b}},
                          Case{onScreenBelowWindow, b, {a}}, Case{onScreenOnly, 0, {c, b, a}}})
        EXPECT_EQ(normalWindows(k.options, k.relativeTo), k.want) << k.options;

    // Tells whether the list holds a window of the desktop layer, which normalWindows would filter
    // out.
    auto layers = [](uint32_t options) {
        bool desktopPicture = false;
        for (const WindowInfo& w : copyWindowList(options))
            desktopPicture = desktopPicture || w.layer == WindowLayer::desktop;
        return desktopPicture;
    };
    EXPECT_TRUE(layers(onScreenOnly));
    EXPECT_FALSE(layers(onScreenOnly | excludeDesktopElements));
}

TEST_F(Desktop, WindowsOnAnotherSpaceMinimisedOrHiddenAreOffScreen) {
    int other = scene.windows().addSpace(primary);
    scene.windows().moveToSpace(a, other);
    EXPECT_EQ(normalWindows(WindowListOption::onScreenOnly), std::vector<uint32_t>{b});
    // The full list still carries A with its name and owner; only isOnScreen tells that it is not
    // showing.
    auto all = copyWindowList(WindowListOption::all);
    auto it = std::find_if(all.begin(), all.end(), [&](const WindowInfo& w) { return w.number == a; });
    ASSERT_NE(it, all.end());
    EXPECT_FALSE(it->isOnScreen);
    EXPECT_EQ(it->name, "A");
    EXPECT_EQ(it->ownerName, "Editor");
    EXPECT_EQ(it->ownerPid, app->pid());

    // Showing the other space swaps the two: A comes on screen and B, left on the first space,
    // goes off.
    scene.windows().switchToSpace(other);
    EXPECT_EQ(normalWindows(WindowListOption::onScreenOnly), std::vector<uint32_t>{a});

    scene.windows().setMinimised(a, true);
    scene.desktop().setHidden(app->pid(), true);
    EXPECT_TRUE(normalWindows(WindowListOption::onScreenOnly).empty());
}

TEST_F(Desktop, SizesAreHeldWithinTheWindowsMinimumAndMaximum) {
    sim::WindowSpec spec;
    spec.frame = {100, 100, 600, 400};
    spec.minSize = {400, 300};
    spec.maxSize = {1000, 800};
    uint32_t n = scene.openWindow(*app, spec);
    struct Case {
        Size asked;
        Size got;
    };
    // Width and height asked below the minimum are raised to it and those above the maximum are
    // cut to it. The origin is kept, and setFrame returns the frame that was really applied.
    for (Case c :
         {Case{{200, 100}, {400, 300}}, Case{{500, 350}, {500, 350}}, Case{{2000, 2000}, {1000, 800}}})
        EXPECT_EQ(scene.windows().setFrame(n, {{120, 130}, c.asked}), (Rect{{120, 130}, c.got}));
}

TEST_F(Desktop, TitleBarButtonsCloseMinimiseAndEnterFullScreen) {
    uint32_t c = scene.openWindow(*app, "C", {700, 300, 500, 400});
    // Buttons are hit at an offset from the window's origin, here (754, 314). B's frame holds that
    // point too, so C must be in front to get the click.
    scene.click({700 + 54, 300 + 14});  // green
    const sim::SimWindow* w = scene.windows().window(c);
    EXPECT_TRUE(w->fullScreen);
    EXPECT_EQ(w->frame, (Rect{0, 0, 1440, 900}));
    // A full-screen window is alone in the on-screen list; A and B return to it when C leaves full
    // screen.
    EXPECT_EQ(normalWindows(WindowListOption::onScreenOnly), std::vector<uint32_t>{c});

    scene.windows().setFullScreen(c, false);
    EXPECT_EQ(scene.windows().window(c)->frame, (Rect{700, 300, 500, 400}));
    EXPECT_EQ(normalWindows(WindowListOption::onScreenOnly).size(), 3u);

    scene.click({700 + 34, 300 + 14});  // yellow
    EXPECT_TRUE(scene.windows().window(c)->minimised);
    EXPECT_NE(app->keyWindow(), c);

    // A's frame holds (314, 214) as well, so this relies on B still being in front of A.
    scene.click({300 + 14, 200 + 14});  // red on B
    EXPECT_EQ(scene.windows().window(b), nullptr);
    // A and the minimised C remain: minimising keeps a window in the app's list, closing removes
    // it.
    EXPECT_EQ(app->windows().size(), 2u);
}

TEST_F(Desktop, ScreensArePrimaryFirstInBottomLeftCoordinatesAndTellOfChanges) {
    int changes = 0;
    // Added after the fixture's own screen, so only the two screens below are counted.
    Screens::addChangeHandler([&] { ++changes; });
    scene.addScreen(1920, 1080, Scene::Side::right, 1);
    scene.addScreen(1280, 800, Scene::Side::above, 2);
    scene.settle();
    EXPECT_EQ(changes, 2);
    auto screens = Screens::all();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(screens[0].visibleFrame,
              (Rect{0, sim::Desktop::dockHeight, 1440, 900 - 24 - sim::Desktop::dockHeight}));
    // The screens' tops are level, so the taller one reaches 180 below the primary's bottom edge:
    // 900 - 1080 = -180.
    EXPECT_EQ(screens[1].frame, (Rect{1440, -180, 1920, 1080}));
    // Only the menu bar's 24 is taken off here, 1080 - 24 = 1056; the primary also gives up the
    // dock's height.
    EXPECT_EQ(screens[1].visibleFrame, (Rect{1440, -180, 1920, 1056}));
    EXPECT_EQ(screens[1].backingScaleFactor, 1);
    EXPECT_EQ(screens[2].frame, (Rect{0, 900, 1280, 800}));
}

TEST_F(Desktop, TheCursorShowsABackgroundAppsShapeOnlyWithTheConnectionProperty) {
    // Editor is the active app, not this process, so the shape set here is not shown.
    Cursor::set(CursorShape::closedHand);
    EXPECT_EQ(Cursor::shown(), CursorShape::arrow);
    EXPECT_EQ(WindowServerConnection::setProperty("SetsCursorInBackground", true), 0);
    // The shape is set again once the property is on, and this time it shows.
    Cursor::set(CursorShape::closedHand);
    EXPECT_EQ(Cursor::shown(), CursorShape::closedHand);

    scene.desktop().connectionCallsPresent = false;
    EXPECT_FALSE(WindowServerConnection::setProperty("SetsCursorInBackground", true));

    scene.moveMouse({640, 480});
    EXPECT_EQ(Cursor::location(), (Point{640, 480}));
}

}  // namespace
