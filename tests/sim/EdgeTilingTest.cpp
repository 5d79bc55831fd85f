// The simulated Mac as a person uses it: its own edge tiling and the Desktop & Dock switches that
// govern it, the key equivalents every application answers, and pointer moves that reach any
// application's window.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/ActivityMonitor.h"
#include "platform/sim/apps/SystemSettings.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/support/AppearancePictures.h"

using namespace mac;
using mac::sim::Scene;
using mac::sim::SimApp;

namespace {

class EdgeTilingTest : public ::testing::Test {
  protected:
    EdgeTilingTest() {
        scene.addScreen(1440, 900, 1);
        app = &scene.launch("com.example.editor", "Editor");
        window = scene.openWindow(*app, "Document", {300, 200, 400, 300});
        scene.settle();
    }

    Rect frame() { return scene.windows().window(window)->frame; }

    // Presses the title bar, drags the pointer to `to` and answers the outline shown while the
    // button is still down; then releases.
    std::optional<Rect> dragTitleBarTo(Point to) {
        const Rect f = frame();
        const Point from{f.minX() + 200, f.minY() + 10};
        scene.moveMouse(from);
        scene.mouseDown(from);
        for (int i = 1; i <= 6; ++i) {
            const Point p{from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6};
            scene.hid().inject(Event::mouse(nullptr, EventType::leftMouseDragged, p, MouseButton::left));
        }
        scene.settle();
        const std::optional<Rect> outline = scene.hid().tileOutline();
        scene.mouseUp(to);
        scene.settle();
        return outline;
    }

    sim::TemporaryHome home;
    Scene scene;
    sim::GenericApp* app = nullptr;
    uint32_t window = 0;
};

// Dragged by its title bar to a side, a corner or the menu bar, a window tiles to a half, a
// quarter or the whole usable area, with margins, while the settings are on; an outline shows
// where while the button is held. With a setting off the drag only moves the window.
TEST_F(EdgeTilingTest, TitleBarDragsTileAsTheSettingsSay) {
    // The usable area of a 1440 × 900 screen: below the menu bar (24) and above the Dock (70).
    const Rect leftHalf{8, 32, 708, 790}, rightHalf{724, 32, 708, 790};
    const Rect topLeft{8, 32, 708, 391}, bottomRight{724, 431, 708, 391}, full{8, 32, 1424, 790};
    struct Case {
        const char* name;
        std::optional<bool> edges, top;
        Point to;
        std::optional<Rect> tile;
    };
    const Case cases[] = {
        {"the left edge, settings unset", std::nullopt, std::nullopt, {0, 450}, leftHalf},
        {"the right edge", true, true, {1439, 450}, rightHalf},
        {"the top left corner", true, true, {0, 100}, topLeft},
        {"the bottom right corner", true, true, {1439, 800}, bottomRight},
        {"the menu bar", true, true, {700, 0}, full},
        {"the menu bar with its switch off", true, false, {700, 0}, std::nullopt},
        {"the left edge with edge tiling off", false, true, {0, 450}, std::nullopt},
        {"the middle of the screen", true, true, {700, 450}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences windows = Preferences::domain(Preferences::windowManagerDomain);
        for (auto [key, value] :
             {std::pair{"EnableTilingByEdgeDrag", c.edges}, std::pair{"EnableTopTilingByEdgeDrag", c.top}}) {
            if (value)
                windows.set(key, *value);
            else
                windows.remove(key);
        }
        scene.windows().setFrame(window, {300, 200, 400, 300});
        const std::optional<Rect> outline = dragTitleBarTo(c.to);
        EXPECT_EQ(outline, c.tile);
        if (c.tile) {
            EXPECT_EQ(frame(), *c.tile);
        } else {
            EXPECT_EQ(frame().size, (Size{400, 300})) << "only moved";
        }
        EXPECT_FALSE(scene.hid().tileOutline()) << "the outline goes with the release";
    }
}

// A Mac before 15 has no edge tiling, whatever the settings say.
TEST_F(EdgeTilingTest, AnOlderMacDoesNotTile) {
    scene.desktop().systemMajorVersion = 14;
    EXPECT_FALSE(dragTitleBarTo({0, 450}));
    EXPECT_EQ(frame().size, (Size{400, 300}));
}

// System Settings' Desktop & Dock pane shows the two tiling switches as they stand, and turning
// one writes the setting the window server and Corvalen read.
TEST_F(EdgeTilingTest, DesktopAndDockHoldsTheTilingSwitches) {
    auto& settings = scene.launch<sim::SystemSettings>();
    ASSERT_TRUE(settings.openDocument("x-apple.systempreferences:com.apple.Desktop-Settings.extension"));
    scene.settle();
    EXPECT_EQ(settings.pane(), sim::SystemSettings::Pane::desktopAndDock);
    EXPECT_EQ(scene.windows().window(settings.window())->spec.title, "Desktop & Dock");
    auto rows = settings.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Drag windows to screen edges to tile");
    EXPECT_EQ(rows[1].name, "Drag windows to menu bar to fill screen");
    EXPECT_TRUE(rows[0].allowed);
    EXPECT_TRUE(rows[1].allowed);
    EXPECT_TRUE(cv::test::writeBothAppearances(scene, "tiling", "desktop-and-dock"));

    // A click on the first switch turns edge tiling off: the next drag to an edge only moves.
    const Rect f = scene.windows().window(settings.window())->frame;
    scene.click({f.minX() + rows[0].switchFrame.midX(), f.minY() + rows[0].switchFrame.midY()});
    scene.settle();
    EXPECT_FALSE(settings.rows()[0].allowed);
    EXPECT_EQ(Preferences::domain(Preferences::windowManagerDomain).boolean("EnableTilingByEdgeDrag"), false);
    scene.desktop().activate(app->pid());
    scene.windows().raise(window);
    scene.settle();
    EXPECT_FALSE(dragTitleBarTo({0, 450}));
    EXPECT_EQ(frame().size, (Size{400, 300}));
}

// Every application answers the standard key equivalents through the menu bar: Command+W closes
// the key window, Command+M minimises it, Command+H hides the application and Command+Q quits it.
TEST(StandardKeyEquivalents, EveryApplicationAnswersThem) {
    struct AppCase {
        const char* name;
        std::function<SimApp&(Scene&)> launch;
    };
    const AppCase apps[] = {
        {"System Settings", [](Scene& s) -> SimApp& { return s.launch<sim::SystemSettings>(); }},
        {"Activity Monitor", [](Scene& s) -> SimApp& { return s.launch<sim::ActivityMonitor>(); }},
        {"TextEdit",
         [](Scene& s) -> SimApp& {
             auto& te = s.launch<sim::TextEdit>();
             te.newDocument();
             return te;
         }},
    };
    enum class Result { closed, minimised, hidden, quit };
    const std::pair<uint16_t, Result> keys[] = {{KeyCode::w, Result::closed},
                                                {KeyCode::m, Result::minimised},
                                                {KeyCode::h, Result::hidden},
                                                {KeyCode::q, Result::quit}};
    for (const AppCase& a : apps)
        for (auto [key, result] : keys) {
            SCOPED_TRACE(std::string(a.name) + " key " + std::to_string(key));
            sim::TemporaryHome home;
            Scene scene;
            scene.addScreen(1440, 900, 1);
            SimApp& app = a.launch(scene);
            scene.settle();
            const int32_t pid = app.pid();
            const uint32_t window = app.keyWindow();
            ASSERT_NE(window, 0u);
            scene.press(key, EventFlag::command);
            scene.settle();
            switch (result) {
                case Result::closed:
                    EXPECT_EQ(scene.windows().window(window), nullptr);
                    break;
                case Result::minimised:
                    ASSERT_NE(scene.windows().window(window), nullptr);
                    EXPECT_TRUE(scene.windows().window(window)->minimised);
                    break;
                case Result::hidden:
                    ASSERT_NE(scene.desktop().app(pid), nullptr);
                    EXPECT_TRUE(scene.desktop().app(pid)->isHidden());
                    break;
                case Result::quit:
                    EXPECT_EQ(scene.desktop().app(pid), nullptr);
                    break;
            }
        }
}

// Pointer moves reach the window under the pointer whoever owns it.
TEST(PointerMoves, ReachTheWindowUnderThePointerOfAnyApplication) {
    Scene scene;
    scene.addScreen(1440, 900, 1);
    auto& first = scene.launch("com.example.first", "First");
    scene.openWindow(first, "A", {100, 100, 300, 200});
    auto& second = scene.launch("com.example.second", "Second");
    scene.openWindow(second, "B", {600, 100, 300, 200});
    scene.settle();
    first.mouse.clear();
    second.mouse.clear();
    scene.moveMouse({200, 200});
    scene.moveMouse({700, 200});
    scene.settle();
    ASSERT_EQ(first.mouse.size(), 1u);
    EXPECT_EQ(first.mouse[0].type(), EventType::mouseMoved);
    ASSERT_EQ(second.mouse.size(), 1u);
    EXPECT_EQ(second.mouse[0].type(), EventType::mouseMoved);
}

}  // namespace
