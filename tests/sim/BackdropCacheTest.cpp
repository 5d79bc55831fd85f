// A blurring window keeps its blurred backdrop from frame to frame: whatever changes beneath
// it, the next frame draws the picture that a blur made afresh draws.

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/BackdropCache.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/ui/Appearance.h"

using namespace mac;
using mac::sim::Scene;

namespace {

// Stripes `width` points wide, black on `paper`: sharp edges for the blur to smooth.
sim::ContentPainter stripes(const int* width, const double* paper) {
    return [width, paper](cairo_t* cr, double w, double h) {
        cairo_set_source_rgb(cr, *paper, *paper, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (double x = 0; x < w; x += 2 * *width)
            cairo_rectangle(cr, x, 0, *width, h);
        cairo_fill(cr);
    };
}

// Two striped windows beneath a blurring panel, whose top and left edges lie over the wallpaper:
// `back` under most of the panel, `front` under its lower right part.
struct PanelScene {
    explicit PanelScene(double scale) : scale(scale) {
        scene.addScreen(800, 600, scale);
        auto& app = scene.launch("com.example.panels", "Panels");
        sim::WindowSpec spec;
        spec.title = "Back";
        spec.frame = {200, 200, 400, 300};
        spec.painter = stripes(&backWidth, &backPaper);
        back = scene.openWindow(app, spec);
        spec.title = "Front";
        spec.frame = {380, 260, 200, 150};
        spec.painter = stripes(&frontWidth, &frontPaper);
        front = scene.openWindow(app, spec);
        spec.title = "Panel";
        spec.titled = false;
        spec.frame = {170, 170, 260, 140};
        spec.painter = [](cairo_t* cr, double w, double h) {
            cairo_arc(cr, w / 2, h / 2, h / 2, 0, 2 * M_PI);
            cairo_rectangle(cr, 10, 10, w - 20, h - 20);
            cairo_set_source_rgba(cr, 0.1, 0.1, 0.12, 0.3);
            cairo_fill(cr);
        };
        panel = scene.openWindow(app, spec);
        blurBeneathThePanel();
        for (const sim::SimWindow* each : scene.windows().ordered())
            if (each->spec.desktopElement && each->spec.title == "Wallpaper")
                wallpaper = each->number;
    }
    ~PanelScene() { AppearanceCenter::setSystem(Appearance::aqua); }

    void blurBeneathThePanel() {
        sim::SimWindow* w = scene.windows().window(panel);
        w->spec.backdrop = [w] { return std::vector<Rect>{{0, 0, w->frame.width(), w->frame.height()}}; };
    }

    Image render() {
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), scale);
        Image img = sim::DesktopRenderer::imageFrom(s);
        cairo_surface_destroy(s);
        return img;
    }
    // Whether the two pictures differ under the panel.
    bool differUnderThePanel(const Image& a, const Image& b) {
        const Rect f = scene.windows().window(panel)->frame;
        for (int y = int(f.minY() * scale) + 12; y < int(f.maxY() * scale) - 12; ++y)
            for (int x = int(f.minX() * scale) + 12; x < int(f.maxX() * scale) - 12; ++x)
                if (!(a.pixel(x, y) == b.pixel(x, y)))
                    return true;
        return false;
    }

    double scale;
    Scene scene;
    uint32_t back = 0, front = 0, panel = 0, wallpaper = 0;
    int backWidth = 2, frontWidth = 3;
    double backPaper = 1, frontPaper = 0.8;
};

TEST(BackdropCacheTest, EveryChangeBeneathDrawsWhatAFreshBlurDraws) {
    struct Case {
        const char* name;
        std::function<void(PanelScene&)> change;
    };
    const std::vector<Case> cases = {
        {"moved",
         [](PanelScene& t) {
             t.scene.windows().setFrame(t.front, {330, 240, 200, 150});
         }},
        {"redrawn",
         [](PanelScene& t) {
             t.backWidth = 5;
             t.scene.windows().contentChanged(t.back);
         }},
        {"closed", [](PanelScene& t) { t.scene.windows().close(t.front); }},
        {"reordered", [](PanelScene& t) { t.scene.windows().raise(t.back); }},
        {"minimised", [](PanelScene& t) { t.scene.windows().setMinimised(t.front, true); }},
        {"raised above the panel", [](PanelScene& t) { t.scene.windows().raise(t.front); }},
        {"appearance switched", [](PanelScene&) { AppearanceCenter::setSystem(Appearance::darkAqua); }},
        {"wallpaper replaced",
         [](PanelScene& t) {
             const int seed = static_cast<int>(t.scene.desktop().screens().front().displayID) + 1;
             t.scene.windows().setContentPainter(t.wallpaper, sim::DesktopRenderer::wallpaperPainter(seed));
         }},
        // A window closed and shown again under its number (a panel at every use) starts from
        // the backdrop it kept, told of what changed beneath it meanwhile.
        {"redrawn while the panel was closed",
         [](PanelScene& t) {
             const sim::SimWindow* w = t.scene.windows().window(t.panel);
             const sim::WindowSpec spec = w->spec;
             const int32_t pid = w->ownerPid;
             const std::string owner = w->ownerName;
             t.scene.windows().close(t.panel);
             t.render();
             t.backWidth = 5;
             t.scene.windows().contentChanged(t.back);
             t.render();
             t.scene.windows().open(pid, owner, spec, t.panel);
             t.blurBeneathThePanel();
         }},
        {"redrawn twice between frames",
         [](PanelScene& t) {
             t.frontPaper = 0.3;
             t.scene.windows().contentChanged(t.front);
             t.frontWidth = 6;
             t.scene.windows().contentChanged(t.front);
         }},
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(scale)) + "x");
            PanelScene t(scale);
            const Image before = t.render();
            c.change(t);
            const Image kept = t.render();
            t.scene.windows().backdropCache().clear();
            const Image fresh = t.render();
            EXPECT_TRUE(t.differUnderThePanel(before, fresh)) << "the change shows under the panel";
            EXPECT_TRUE(kept.pixels == fresh.pixels);
            // The kept backdrop is drawn from again, unchanged, on the frame after.
            EXPECT_TRUE(t.render().pixels == fresh.pixels);
        }
    }
}

TEST(BackdropCacheTest, TheKeptBlurServesUntilAChangeIsReported) {
    // What the check above rests on: the kept backdrop serves until something reports a change,
    // so a painter changed behind the window server's back still shows the old blur.
    PanelScene t(2);
    const Image before = t.render();
    t.backWidth = 5;
    const Image kept = t.render();
    t.scene.windows().backdropCache().clear();
    const Image fresh = t.render();
    EXPECT_TRUE(t.differUnderThePanel(before, fresh));
    EXPECT_FALSE(kept.pixels == fresh.pixels);
}

}  // namespace
