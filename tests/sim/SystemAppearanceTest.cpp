// The simulated Mac's own windows follow the system's light or dark appearance: a change of it
// redraws their title bars and content at once.

#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/sim/apps/Dock.h"
#include "platform/ui/Appearance.h"

namespace {

using namespace mac;

class SystemAppearanceTest : public ::testing::Test {
  protected:
    ~SystemAppearanceTest() override { AppearanceCenter::setSystem(Appearance::aqua); }
    // How light (0 to 255) a point of the screen is drawn.
    int lightnessAt(Point at) { return lightnessIn(screen(), at); }
    static int lightnessIn(const Image& img, Point at) {
        const auto p = img.pixel(int(at.x), int(at.y));
        return (p.r + p.g + p.b) / 3;
    }
    Image screen() {
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 1);
        Image img = sim::DesktopRenderer::imageFrom(s);
        cairo_surface_destroy(s);
        return img;
    }
    sim::Scene scene;
};

TEST_F(SystemAppearanceTest, TitleBarsAndContentRedrawInTheSystemsAppearance) {
    scene.addScreen(800, 600, 1);
    auto& app = scene.launch("com.example.plain", "Plain");
    sim::WindowSpec spec;
    spec.title = "Plain";
    spec.frame = {100, 100, 400, 300};
    spec.painter = [](cairo_t* cr, double w, double h) {
        sim::AppPainting::fillRect(cr, 0, 0, w, h, sim::AppPainting::systemInk().window);
    };
    const uint32_t number = scene.openWindow(app, spec);
    const Point titleBar{300, 106}, content{300, 300};
    const struct {
        Appearance appearance;
        bool dark;
    } rows[] = {{Appearance::aqua, false}, {Appearance::darkAqua, true}, {Appearance::aqua, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dark ? "dark" : "light");
        const uint64_t before = scene.windows().window(number)->contentVersion;
        AppearanceCenter::setSystem(row.appearance);
        if (row.dark) {
            EXPECT_GT(scene.windows().window(number)->contentVersion, before);
        }
        for (const Point& at : {titleBar, content}) {
            const int light = lightnessAt(at);
            EXPECT_TRUE(row.dark ? light < 80 : light > 200) << at.x << ", " << at.y << ": " << light;
        }
    }
}

// The Dock's panel over the desktop and the dot under a running application: light in the light
// appearance, dark (with a light dot) in the dark one, and light again after.
TEST_F(SystemAppearanceTest, TheDockFollowsTheSystemsAppearance) {
    scene.addScreen(800, 600, 1);
    scene.launch("com.example.plain", "Plain");
    sim::Dock& dock = sim::Dock::start(scene.desktop());
    scene.settle();
    const std::vector<sim::Dock::Item> items = dock.items();
    const auto running = std::find_if(items.begin(), items.end(), [](const sim::Dock::Item& i) {
        return i.bundleIdentifier == "com.example.plain";
    });
    ASSERT_NE(running, items.end());
    // Above the icons, between the first two: the panel alone over the blurred desktop.
    const Point panel{items.front().frame.maxX() + sim::Dock::gap / 2, items.front().frame.minY() - 5};
    const Point dot{running->frame.midX(), running->frame.maxY() + 5};
    const Image light = screen();
    AppearanceCenter::setSystem(Appearance::darkAqua);
    const Image dark = screen();
    EXPECT_TRUE(scene.writePng((std::filesystem::path(testing::TempDir()) / "dock-dark.png").string()));
    AppearanceCenter::setSystem(Appearance::aqua);
    const Image lightAgain = screen();
    EXPECT_GT(lightnessIn(light, panel) - lightnessIn(dark, panel), 60)
        << lightnessIn(light, panel) << " against " << lightnessIn(dark, panel);
    EXPECT_LT(lightnessIn(light, dot), 90);
    EXPECT_GT(lightnessIn(dark, dot), 150);
    for (const Point& at : {panel, dot})
        EXPECT_EQ(lightAgain.pixel(int(at.x), int(at.y)), light.pixel(int(at.x), int(at.y)))
            << at.x << ", " << at.y;
}

// Scenes that start no Dock app show the desktop's stand-in Dock: its panel turns dark with the
// system too, and light again after.
TEST_F(SystemAppearanceTest, TheStandInDockFollowsTheSystemsAppearance) {
    scene.addScreen(800, 600, 1);
    scene.launch("com.example.plain", "Plain");
    scene.settle();
    std::optional<Rect> frame;
    for (uint32_t n : scene.windows().windowsOf(sim::Desktop::dockPid))
        if (const sim::SimWindow* w = scene.windows().window(n); w && w->spec.layer == WindowLayer::dock)
            frame = w->frame;
    ASSERT_TRUE(frame);
    // Just inside the panel's top edge, above the icons.
    const Point panel{frame->midX(), frame->minY() + 6};
    const Image light = screen();
    AppearanceCenter::setSystem(Appearance::darkAqua);
    const Image dark = screen();
    AppearanceCenter::setSystem(Appearance::aqua);
    const Image lightAgain = screen();
    EXPECT_GT(lightnessIn(light, panel) - lightnessIn(dark, panel), 60)
        << lightnessIn(light, panel) << " against " << lightnessIn(dark, panel);
    EXPECT_EQ(lightAgain.pixel(int(panel.x), int(panel.y)), light.pixel(int(panel.x), int(panel.y)));
}

}  // namespace
