// The menu bar: the frontmost application's menus along it, opened by a click, rows that
// highlight and act, and a clock that reads the simulated clock.

#include <cairo.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/WindowList.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/MenuBarMenus.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/ui/CairoContext.h"
#include "platform/ui/Appearance.h"

using namespace mac;
using mac::sim::Scene;

namespace {

class MenuBarMenusTest : public ::testing::Test {
  protected:
    MenuBarMenusTest() {
        scene.addScreen(1280, 800, 2);
        notes = &scene.launch("com.example.notes", "Notes");
        note = scene.openWindow(*notes, "Groceries", {200, 200, 500, 300});
        notes->setKeyWindow(note);
        scene.settle();
    }
    sim::MenuBarMenus& bar() { return scene.desktop().menuBarMenus(); }
    const sim::MenuBarMenus::Title* title(const std::string& text) {
        titles = bar().titles();
        for (const auto& t : titles)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    // The middle of a row of the open menu, on the screen.
    Point row(int index) {
        const sim::SimWindow* w = scene.windows().window(bar().menuWindow());
        return {w->frame.minX() + 40, w->frame.minY() + 5 + 22 * index + 11};
    }
    Image render() {
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 2);
        Image img = sim::DesktopRenderer::imageFrom(s);
        cairo_surface_destroy(s);
        return img;
    }

    sim::TemporaryHome home_;
    Scene scene;
    sim::GenericApp* notes = nullptr;
    uint32_t note = 0;
    std::vector<sim::MenuBarMenus::Title> titles;
};

TEST_F(MenuBarMenusTest, TheFrontApplicationsMenusLieAlongTheBarInOrder) {
    titles = bar().titles();
    std::vector<std::string> texts;
    for (const auto& t : titles)
        texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Apple", "Notes", "File", "Window", "Help"}));
    EXPECT_TRUE(titles[0].systemMark);
    EXPECT_TRUE(titles[1].bold);
    for (size_t i = 1; i < titles.size(); ++i)
        EXPECT_EQ(titles[i].frame.minX(), titles[i - 1].frame.maxX()) << "titles follow each other";
}

TEST_F(MenuBarMenusTest, AClickOpensAMenuItsRowsActAndAClickElsewhereClosesIt) {
    const auto* window = title("Window");
    ASSERT_NE(window, nullptr);
    const Point at{window->frame.midX(), window->frame.midY()};
    scene.click(at);
    ASSERT_NE(bar().menuWindow(), 0u);
    const sim::SimWindow* menu = scene.windows().window(bar().menuWindow());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->spec.layer, WindowLayer::popUpMenu);
    EXPECT_EQ(menu->frame.minX(), window->frame.minX()) << "the menu opens under its title";

    // The row under the pointer highlights.
    const Image before = render();
    scene.moveMouse(row(0));
    const Image hovered = render();
    EXPECT_NE(before.pixels, hovered.pixels);

    // A click elsewhere closes the menu and reaches nobody's window as a choice.
    scene.click({900, 600});
    EXPECT_EQ(bar().menuWindow(), 0u);
    EXPECT_FALSE(scene.windows().window(note)->minimised);

    // Window › Minimize acts on the key window.
    scene.click(at);
    scene.click(row(0));
    EXPECT_EQ(bar().menuWindow(), 0u);
    EXPECT_TRUE(scene.windows().window(note)->minimised);

    // Press on a title, drag to a row and release there: the row acts too.
    scene.windows().setMinimised(note, false);
    notes->setKeyWindow(note);
    scene.settle();
    const auto* app = title("Notes");
    ASSERT_NE(app, nullptr);
    const Point appAt{app->frame.midX(), app->frame.midY()};
    // The menu opens at the press, under the title: its first row is there.
    const Point hide{app->frame.minX() + 40, app->frame.maxY() + 1 + 5 + 11};
    scene.drag(appAt, hide, 4);
    EXPECT_TRUE(notes->isHidden()) << "Hide Notes ran";
}

// Escape closes the open menu, as the mouse would, and is not also typed into the window
// beneath; with no menu open it reaches the window as usual.
TEST_F(MenuBarMenusTest, EscapeClosesTheOpenMenuAndGoesNoFurther) {
    auto escapesTyped = [&] {
        size_t n = 0;
        for (const Event& e : notes->keys)
            n += e.type() == EventType::keyDown && e.keyCode() == KeyCode::escape;
        return n;
    };
    for (const char* name : {"Notes", "File", "Window"}) {
        SCOPED_TRACE(name);
        const auto* t = title(name);
        ASSERT_NE(t, nullptr);
        scene.click({t->frame.midX(), t->frame.midY()});
        ASSERT_NE(bar().menuWindow(), 0u);
        const uint32_t menu = bar().menuWindow();
        scene.moveMouse(row(0));
        scene.press(KeyCode::escape);
        EXPECT_EQ(bar().menuWindow(), 0u);
        EXPECT_FALSE(bar().openMenu().has_value());
        EXPECT_EQ(scene.windows().window(menu), nullptr) << "the menu's window is gone";
        EXPECT_EQ(escapesTyped(), 0u);
        EXPECT_FALSE(notes->isHidden()) << "the highlighted row was not chosen";
        EXPECT_FALSE(scene.windows().window(note)->minimised);
    }
    // The bar takes the mouse again as before.
    const auto* file = title("File");
    scene.click({file->frame.midX(), file->frame.midY()});
    EXPECT_NE(bar().menuWindow(), 0u);
    scene.click({900, 600});
    EXPECT_EQ(bar().menuWindow(), 0u);

    scene.press(KeyCode::escape);
    EXPECT_EQ(escapesTyped(), 1u) << "with no menu open, Escape is the window's";
}

TEST_F(MenuBarMenusTest, TheClockReadsTheSimulatedClockAndStandsStillWithIt) {
    auto expected = [] {
        const time_t t = static_cast<time_t>(RunLoop::main().now().sinceEpoch);
        tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%a %-d %b %H:%M", &local);
        return std::string(text);
    };
    EXPECT_EQ(bar().clockText(), expected());
    const Image first = render();
    EXPECT_EQ(render().pixels, first.pixels) << "no time passed: the same picture";
    scene.wait(125);
    EXPECT_EQ(bar().clockText(), expected());
}

TEST_F(MenuBarMenusTest, PicturesOfAnOpenMenuLightAndDark) {
    const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "sim";
    std::filesystem::create_directories(out);
    for (Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        AppearanceCenter::setSystem(appearance);
        const auto* file = title("Notes");
        ASSERT_NE(file, nullptr);
        scene.click({file->frame.midX(), file->frame.midY()});
        scene.moveMouse(row(1));
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 2);
        cairo_surface_t* cut = cairo_surface_create_for_rectangle(s, 0, 0, 1280 * 2, 140 * 2);
        const bool dark = appearance == Appearance::darkAqua;
        EXPECT_TRUE(sim::writeSurfacePng(
            cut, (out / (dark ? "menu-open-dark.png" : "menu-open-light.png")).string()));
        cairo_surface_destroy(cut);
        cairo_surface_destroy(s);
        scene.click({900, 600});
    }
    AppearanceCenter::setSystem(Appearance::aqua);
}

}  // namespace
