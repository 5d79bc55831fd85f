// The simulated Mac's own windows follow the system's light or dark appearance: a change of it
// redraws their title bars and content at once.

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/ui/Appearance.h"

namespace {

using namespace mac;

class SystemAppearanceTest : public ::testing::Test {
  protected:
    ~SystemAppearanceTest() override { AppearanceCenter::setSystem(Appearance::aqua); }
    // How light (0 to 255) a point of the screen is drawn.
    int lightnessAt(Point at) {
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 1);
        const Image img = sim::DesktopRenderer::imageFrom(s);
        cairo_surface_destroy(s);
        const auto p = img.pixel(int(at.x), int(at.y));
        return (p.r + p.g + p.b) / 3;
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
        if (row.dark)
            EXPECT_GT(scene.windows().window(number)->contentVersion, before);
        for (const Point& at : {titleBar, content}) {
            const int light = lightnessAt(at);
            EXPECT_TRUE(row.dark ? light < 80 : light > 200) << at.x << ", " << at.y << ": " << light;
        }
    }
}

}  // namespace
