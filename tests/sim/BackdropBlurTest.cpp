// Translucent panels whose material blurs what lies beneath them: the compositor blurs only
// under the panel, only where it covers, and a partial redraw gives a full redraw's pixels.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sim/BackdropBlur.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"

using namespace mac;
using mac::sim::Scene;

namespace {

// Black and white stripes two points wide: the sharpest thing a blur can smooth.
void paintBackdropStripes(cairo_t* cr, double w, double h) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (double x = 0; x < w; x += 4)
        cairo_rectangle(cr, x, 0, 2, h);
    cairo_fill(cr);
}

class BackdropBlurTest : public ::testing::Test {
  protected:
    BackdropBlurTest() {
        scene.addScreen(800, 600, 1);
        auto& app = scene.launch("com.example.panels", "Panels");
        sim::WindowSpec under;
        under.title = "Stripes";
        under.frame = {100, 100, 500, 360};
        under.painter = paintBackdropStripes;
        scene.openWindow(app, under);
        sim::WindowSpec panel;
        panel.title = "Panel";
        panel.titled = false;
        panel.frame = panelFrame;
        panel.painter = [](cairo_t* cr, double w, double h) {
            // A rounded translucent pane: the corners stay clear.
            const double r = 20;
            cairo_new_sub_path(cr);
            cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
            cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
            cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.1, 0.1, 0.12, 0.3);
            cairo_fill(cr);
        };
        panelNumber = scene.openWindow(app, panel);
    }
    void setBlur(bool on) {
        sim::SimWindow* w = scene.windows().window(panelNumber);
        if (on)
            w->spec.backdrop = [w] { return std::vector<Rect>{{0, 0, w->frame.width(), w->frame.height()}}; };
        else
            w->spec.backdrop = nullptr;
    }
    Image render(cairo_surface_t** keep = nullptr) {
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 1);
        Image img = sim::DesktopRenderer::imageFrom(s);
        if (keep)
            *keep = s;
        else
            cairo_surface_destroy(s);
        return img;
    }
    // The difference between the lightest and darkest red along a row of pixels.
    static int contrast(const Image& img, int y, int x0, int x1) {
        int lo = 255, hi = 0;
        for (int x = x0; x < x1; ++x) {
            lo = std::min<int>(lo, img.pixel(x, y).r);
            hi = std::max<int>(hi, img.pixel(x, y).r);
        }
        return hi - lo;
    }

    const Rect panelFrame{200, 200, 240, 120};
    Scene scene;
    uint32_t panelNumber = 0;
};

TEST_F(BackdropBlurTest, OnlyWhatLiesUnderThePanelIsBlurred) {
    setBlur(false);
    const Image plain = render();
    setBlur(true);
    const Image blurred = render();
    const int mid = static_cast<int>(panelFrame.midY());
    EXPECT_GT(contrast(plain, mid, 260, 380), 120) << "the stripes show sharp through a plain pane";
    EXPECT_LT(contrast(blurred, mid, 260, 380), 30) << "and smoothed through a blurring one";
    // Outside the panel, and in its clear rounded corners, nothing changes.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{150, 150}, {500, 400}, {201, 201}, {438, 318}})
        EXPECT_EQ(plain.pixel(x, y), blurred.pixel(x, y)) << x << "," << y;
}

TEST_F(BackdropBlurTest, APartialRedrawUnderThePanelEqualsAFullOne) {
    setBlur(true);
    cairo_surface_t* full = nullptr;
    const Image whole = render(&full);
    // A change of a few pixels under the panel's edge is reported as the whole panel and the
    // blur's reach around it.
    std::vector<Rect> damaged;
    const uint64_t token = scene.windows().addDamageObserver([&](const Rect& r) { damaged.push_back(r); });
    const Rect small{panelFrame.minX() + 2, panelFrame.minY() + 2, 6, 6};
    scene.windows().damageArea(small);
    scene.windows().damageArea({20, 500, 6, 6});
    scene.windows().removeDamageObserver(token);
    ASSERT_EQ(damaged.size(), 2u);
    const Rect& widened = damaged[0];
    EXPECT_LE(widened.minX(), panelFrame.minX() - sim::BackdropBlur::radius);
    EXPECT_GE(widened.maxX(), panelFrame.maxX() + sim::BackdropBlur::radius);
    EXPECT_LE(widened.minY(), panelFrame.minY() - sim::BackdropBlur::radius);
    EXPECT_GE(widened.maxY(), panelFrame.maxY() + sim::BackdropBlur::radius);
    EXPECT_EQ(damaged[1], (Rect{20, 500, 6, 6})) << "a change far from the panel stays as it is";
    // A window that could blur but shows no such material now keeps its partial redraws.
    const auto keep = scene.windows().window(panelNumber)->spec.backdrop;
    scene.windows().window(panelNumber)->spec.backdrop = [] { return std::vector<Rect>{}; };
    std::vector<Rect> plainDamage;
    const uint64_t plainToken =
        scene.windows().addDamageObserver([&](const Rect& r) { plainDamage.push_back(r); });
    scene.windows().damageArea(small);
    scene.windows().removeDamageObserver(plainToken);
    EXPECT_EQ(plainDamage, std::vector<Rect>{small});
    scene.windows().window(panelNumber)->spec.backdrop = keep;

    // Redrawn over the last frame, as the screen does: the widened area gives the full frame's
    // pixels; the small area alone would blur the panel's own last pixels into the new ones.
    auto redraw = [&](const Rect& area) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_surface(cr, full, 0, 0);
        cairo_paint(cr);
        cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
        cairo_clip(cr);
        sim::DesktopRenderer::drawDesktop(cr, scene.desktop());
        cairo_destroy(cr);
        Image img = sim::DesktopRenderer::imageFrom(s);
        cairo_surface_destroy(s);
        return img;
    };
    EXPECT_FALSE(redraw(small).pixels == whole.pixels) << "the check below can tell the difference";
    EXPECT_TRUE(redraw(widened).pixels == whole.pixels);
    // With nothing beneath changed since (the panel's own content changed), a small area redrawn
    // alone lays the kept blur down as it is.
    EXPECT_TRUE(redraw(small).pixels == whole.pixels);
    cairo_surface_destroy(full);
}

}  // namespace
