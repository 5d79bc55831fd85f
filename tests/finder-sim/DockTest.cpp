/*
 * Puts a simulated Dock on the Finder test desktop and checks it from two sides: the accessibility
 * elements an application would read, and the Dock object, window list and process list of the
 * simulation. The fixture starts the Dock once per test, and its helpers collect the application
 * items and tell whether a bundle is running. Tests press, click or restart the Dock, let the
 * scene settle where a launch has to finish, and then look at processes, windows and the usable
 * screen area. The last test only draws a picture of the whole desktop.
 */
#include <gtest/gtest.h>

#include "platform/Screens.h"

#include "platform/Accessibility.h"
#include "platform/DockTile.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Dock.h"
#include "tests/finder-sim/FinderSceneFixture.h"

using namespace finder_test;
using mac::AXElement;
using mac::sim::Dock;

namespace {

class DockScene : public FinderScene {
  protected:
    // The base class is built before this member, so the desktop already exists when the Dock
    // starts on it. The fixture holds a reference only and does not own the Dock.
    DockScene() : dock(Dock::start(scene.desktop())) {}

    // The Dock's application items, read as the application reads them.
    std::vector<AXElement> appItems() {
        // Walks from the Dock's application element to its list and keeps the items whose subrole
        // marks an application, in list order. Without children the result is empty.
        std::vector<AXElement> out;
        auto children =
            AXElement::application(mac::sim::Desktop::dockPid).get<std::vector<AXElement>>("AXChildren");
        if (!children)
            return out;
        for (const auto& child : *children) {
            if (child.get<std::string>("AXRole") != "AXList")
                continue;
            for (const auto& item :
                 child.get<std::vector<AXElement>>("AXChildren").value_or(std::vector<AXElement>{}))
                if (item.get<std::string>("AXSubrole") == "AXApplicationDockItem")
                    out.push_back(item);
            // One list is enough: whatever follows the first AXList is not looked at.
            break;
        }
        return out;
    }

    bool running(const std::string& id) {
        for (const auto& app : scene.desktop().apps())
            if (app->bundleIdentifier() == id)
                return true;
        return false;
    }

    Dock& dock;
};

TEST_F(DockScene, ListsApplicationsWithFinderFirstAndTheirFrames) {
    auto items = appItems();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].get<std::string>("AXURL"), "file:///System/Library/CoreServices/Finder.app/");
    // The comparison goes by index, so it also demands that dock.items() starts with the
    // applications, in the same order as the accessibility list.
    auto list = dock.items();
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].get<mac::Point>("AXPosition"), list[i].frame.origin);
        EXPECT_EQ(items[i].get<mac::Size>("AXSize"), list[i].frame.size);
    }
    // The element under an icon's centre is that icon.
    mac::Rect second = list[1].frame;
    auto hit = AXElement::systemWide().elementAtPosition({second.midX(), second.midY()});
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(hit->get<std::string>("AXTitle"), list[1].name);
}

TEST_F(DockScene, PressingAnItemLaunchesOrActivatesItsApplication) {
    auto items = appItems();
    size_t textEdit = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get<std::string>("AXTitle") == "TextEdit")
            textEdit = i;
    // Checked first, so that finding the application afterwards can only be the work of the press.
    ASSERT_FALSE(running("com.apple.TextEdit"));
    EXPECT_EQ(items[textEdit].performAction("AXPress"), mac::AXError::success);
    scene.settle();
    EXPECT_TRUE(running("com.apple.TextEdit"));
    EXPECT_EQ(scene.desktop().app(scene.desktop().frontmostPid())->bundleIdentifier(), "com.apple.TextEdit");
    // Running without windows, it opens a new document when its icon is pressed again.
    const int32_t textEditPid = scene.desktop().frontmostPid();
    // With no window before the second press, the single window counted afterwards must come from
    // it.
    ASSERT_TRUE(scene.windows().windowsOf(textEditPid).empty());
    EXPECT_EQ(appItems()[textEdit].performAction("AXPress"), mac::AXError::success);
    EXPECT_EQ(scene.windows().windowsOf(textEditPid).size(), 1u);

    // Finder without windows opens one when its icon is pressed.
    appItems()[0].performAction("AXPress");
    EXPECT_EQ(scene.desktop().frontmostPid(), finder->pid());
    EXPECT_EQ(finder->browserWindows().size(), 1u);
}

TEST_F(DockScene, ClickOnAnIconOpensActivityMonitorWithAWindow) {
    size_t index = 0;
    auto list = dock.items();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].bundleIdentifier == "com.apple.ActivityMonitor")
            index = i;
    scene.click({list[index].frame.midX(), list[index].frame.midY()});
    scene.settle();
    ASSERT_TRUE(running("com.apple.ActivityMonitor"));
    auto apps = mac::Workspace::runningApplications();
    for (const auto& a : apps)
        if (a.bundleIdentifier() == "com.apple.ActivityMonitor") {
            EXPECT_EQ(scene.windows().windowsOf(a.processIdentifier()).size(), 1u);
            // apps is a local list taken before the loop, so ending the process here does not
            // disturb the iteration.
            EXPECT_TRUE(scene.desktop().workspace().terminate(a.processIdentifier()));
        }
    scene.settle();
    EXPECT_FALSE(running("com.apple.ActivityMonitor"));
}

TEST_F(DockScene, OrientationIsReadWhenTheDockRestarts) {
    mac::Preferences::domain("com.apple.dock").set("orientation", mac::PrefValue("left"));
    // The preference alone changes nothing: the running Dock keeps its old edge until restart()
    // reads it again.
    EXPECT_EQ(dock.orientation(), "bottom");
    dock.restart();
    EXPECT_EQ(dock.orientation(), "left");
    const auto* w = scene.windows().window(dock.dockWindow());
    EXPECT_EQ(w->frame.minX(), 0);
    auto list = dock.items();
    // On the left edge the icons form a column: they share one x and differ in y.
    EXPECT_EQ(list[0].frame.minX(), list[1].frame.minX());
    EXPECT_LT(list[0].frame.minY(), list[1].frame.minY());

    // The usable area of the screen now leaves out the left edge instead of the bottom.
    auto screen = mac::Screens::all().front();
    EXPECT_EQ(screen.visibleFrame.minX(), mac::sim::Desktop::dockHeight);
    EXPECT_EQ(screen.visibleFrame.minY(), 0);
}

TEST_F(DockScene, MinimisedWindowsGetTilesWhoseContentAnAppCanReplace) {
    auto& app = scene.launch("com.example.meter", "Meter");
    uint32_t win = scene.openWindow(app, "Meter", {100, 100, 300, 200});
    scene.windows().setMinimised(win, true);
    auto list = dock.items();
    // The tile of a minimised window comes last, which is why its index below is list.size() - 1.
    ASSERT_EQ(list.back().kind, Dock::Item::minimisedWindow);
    EXPECT_EQ(list.back().window, win);

    mac::DockTile tile = mac::DockTile::window(win);
    EXPECT_FALSE(tile.hasContent());
    // Two by two pixels with four bytes each make the 16 bytes.
    mac::Image picture{2, 2, std::vector<uint8_t>(16, 255)};
    tile.setContent(picture);
    tile.display();
    EXPECT_TRUE(tile.hasContent());
    EXPECT_EQ(tile.displayCount(), 1u);
    // An empty optional takes the custom content away again.
    tile.setContent(std::nullopt);
    EXPECT_FALSE(tile.hasContent());

    dock.press(list.size() - 1);
    EXPECT_FALSE(scene.windows().window(win)->minimised);
}

TEST_F(DockScene, PictureOfFinderWindowDesktopIconsAndTheDock) {
    write(home.root() / "Desktop" / "Notes.txt");
    fs::create_directories(home.root() / "Desktop" / "Projects");
    write(root / "Report 2.txt");
    write(root / "Report 10.txt");
    fs::create_directories(root / "Archive");
    scene.wait(0.1);
    finder->reveal({root / "Report 2.txt"});
    fs::path png = fs::path(CORVALEN_BUILD_DIR) / "finder-dock-scene.png";
    ASSERT_TRUE(scene.writePng(png.string()));
    // Only the file's size is checked, not what the picture shows.
    EXPECT_GT(fs::file_size(png), 1000u);
}

}  // namespace
