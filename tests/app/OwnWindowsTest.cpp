// Corvalen's own windows are Mac windows: ⌘W and ⌘M, and File › Close Window and Window ›
// Minimize in the menu bar, act on the key window through the toolkit; a closed window opens
// again; a minimised one sits in the Dock and comes back from it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/KeyCodes.h"
#include "platform/sim/MenuBarMenus.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/ui/HostWindows.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

class OwnWindowsTest : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        mac::sim::Dock::start(scene->desktop());
        launch();
    }

    // The window server's window for a toolkit window; null when it has none.
    const mac::sim::SimWindow* server(mac::Window& w) {
        return scene->windows().window(scene->desktop().hostWindows().serverNumber(w));
    }
    // Clicks a title of the menu bar, then the row titled `row` of the menu it opens.
    bool chooseFromMenuBar(const std::string& title, const std::string& row) {
        auto& bar = scene->desktop().menuBarMenus();
        for (const auto& t : bar.titles()) {
            if (t.text != title)
                continue;
            scene->click({t.frame.midX(), t.frame.midY()});
            const mac::sim::SimWindow* menu = scene->windows().window(bar.menuWindow());
            if (!menu)
                return false;
            // Rows of 22 points below a margin of 5, in the order the main menu has them.
            const auto main = mac::Menu::mainMenu();
            for (const auto& top : main->items()) {
                if (!top->submenu() || top->title() != title)
                    continue;
                int index = 0;
                for (const auto& item : top->submenu()->items()) {
                    if (item->title() == row) {
                        scene->click({menu->frame.minX() + 40, menu->frame.minY() + 5 + 22.0 * index + 11});
                        return true;
                    }
                    index += !item->isSeparatorItem() && !item->isHidden();
                }
            }
        }
        return false;
    }
    // Clicks the Dock's tile of a minimised window; false when it has none.
    bool clickDockTile(uint32_t window) {
        auto* dock = dynamic_cast<mac::sim::Dock*>(scene->desktop().app(mac::sim::Desktop::dockPid));
        if (!dock)
            return false;
        for (const auto& item : dock->items())
            if (item.kind == mac::sim::Dock::Item::minimisedWindow && item.window == window) {
                scene->click({item.frame.midX(), item.frame.midY()});
                return true;
            }
        return false;
    }
};

TEST_F(OwnWindowsTest, WindowKeysAndMenusActOnTheKeyWindowThatComesBackAfterwards) {
    struct Row {
        const char* window;
        const char* statusItem;
        std::function<mac::Window*()> shown;
        bool minimises;
    };
    const Row rows[] = {
        {"Settings", "Settings…", [&] { return delegate->settings.window(); }, true},
        {"Task Manager", "Task Manager…", [&] { return delegate->taskManager.window(); }, true},
        // Without a yellow button the guide does not minimise: ⌘M beeps.
        {"Welcome Guide", "Welcome Guide…", [&] { return delegate->welcome.window(); }, false},
    };
    auto open = [&](const Row& row) {
        openStatusMenu();
        ASSERT_TRUE(clickMenuItem(row.statusItem));
        scene->settle();
        ASSERT_NE(row.shown(), nullptr);
        ASSERT_TRUE(row.shown()->isVisible());
        EXPECT_TRUE(row.shown()->isKeyWindow());
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window);
        open(row);
        mac::Window& w = *row.shown();
        // ⌘W closes it; it opens again from the status menu.
        scene->press(mac::KeyCode::w, mac::EventFlag::command);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(server(w), nullptr);
        open(row);

        // File › Close Window in the menu bar closes it the same way.
        ASSERT_TRUE(chooseFromMenuBar("File", "Close Window"));
        EXPECT_FALSE(row.shown()->isVisible());
        EXPECT_EQ(server(*row.shown()), nullptr);
        open(row);

        // ⌘M sends it to the Dock, whose tile brings it back.
        const int beeps = mac::AppWindows::beepCount();
        scene->press(mac::KeyCode::m, mac::EventFlag::command);
        if (!row.minimises) {
            EXPECT_EQ(mac::AppWindows::beepCount(), beeps + 1);
            EXPECT_TRUE(w.isVisible());
            w.close();
            continue;
        }
        EXPECT_TRUE(w.isMiniaturized());
        ASSERT_NE(server(w), nullptr);
        EXPECT_TRUE(server(w)->minimised);
        const uint32_t number = server(w)->number;
        ASSERT_TRUE(clickDockTile(number));
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isMiniaturized());
        ASSERT_NE(server(w), nullptr);
        EXPECT_FALSE(server(w)->minimised);
        EXPECT_EQ(server(w)->number, number);

        // Window › Minimize in the menu bar too; choosing it from the status menu again brings
        // it back from the Dock.
        ASSERT_TRUE(chooseFromMenuBar("Window", "Minimize"));
        EXPECT_TRUE(w.isMiniaturized());
        open(row);
        EXPECT_FALSE(server(w)->minimised);
        w.close();
    }
}

}  // namespace
}  // namespace cv::test
