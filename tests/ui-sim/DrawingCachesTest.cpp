#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

// The pixels of an image surface, row by row.
std::vector<uint32_t> pixelsOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * size_t(w)],
                    cairo_image_surface_get_data(surface) + size_t(y) * size_t(stride), size_t(w) * 4);
    return out;
}

// One label drawn at `scale` pixels per point, as its pixels.
std::vector<uint32_t> drawnText(const std::string& text, Appearance appearance, double scale) {
    auto view = make<View>();
    view->setAppearance(appearance);
    auto label = TextField::label(text);
    label->setFrameOrigin({4, 2});
    view->addSubview(label);
    const Bitmap bitmap = renderView(*view, {120, 24}, scale);
    return std::vector<uint32_t>(bitmap.data(),
                                 bitmap.data() + size_t(bitmap.width()) * size_t(bitmap.height()));
}

// Text layouts are kept for drawing: drawing the same text again, in another appearance, as
// another text or at another scale must look exactly as it would the first time.
TEST(DrawingCaches, KeptTextLayoutsFollowTextColourAndScale) {
    const auto light = drawnText("Sample", Appearance::aqua, 2);
    const auto dark = drawnText("Sample", Appearance::darkAqua, 2);
    EXPECT_NE(light, dark) << "the label colour follows the appearance";
    EXPECT_EQ(drawnText("Sample", Appearance::aqua, 2), light);
    EXPECT_EQ(drawnText("Sample", Appearance::darkAqua, 2), dark);
    EXPECT_NE(drawnText("Samples", Appearance::aqua, 2), light);
    const auto once = drawnText("Sample", Appearance::aqua, 1);
    EXPECT_EQ(once.size() * 4, light.size());
    EXPECT_EQ(drawnText("Sample", Appearance::aqua, 1), once);
    // The darkest pixel of light text is dark, the lightest of dark text is light.
    auto channel = [](uint32_t p) { return p & 0xFF; };
    uint32_t darkest = 255, lightest = 0;
    for (uint32_t p : light)
        darkest = std::min(darkest, channel(p));
    for (uint32_t p : dark)
        lightest = std::max(lightest, channel(p));
    EXPECT_LT(darkest, 0x40u);
    EXPECT_GT(lightest, 0xC0u);
}

// The simulated screen skips what an opaque window hides. The picture must be the same as when
// everything below is drawn: at whole and fractional scales, with the window at fractional
// points and its rounded corners showing what lies below. A window made transparent after it
// was shown lets what lies below show again.
TEST(DrawingCaches, WhatAnOpaqueWindowHidesIsSkippedWithoutChangingThePicture) {
    for (double scale : {1.0, 1.5, 2.0}) {
        sim::Scene scene;
        scene.addScreen(800, 600, 1);
        auto& app = scene.launch("com.example.stripes", "Stripes");
        sim::WindowSpec spec;
        spec.title = "Stripes";
        spec.frame = {60, 60, 500, 400};
        spec.painter = [](cairo_t* cr, double w, double h) {
            for (double x = 0; x < w; x += 3) {
                cairo_set_source_rgb(cr, x / w, 0.2, 1 - x / w);
                cairo_rectangle(cr, x, 0, 1.5, h);
                cairo_fill(cr);
            }
        };
        scene.openWindow(app, spec);

        auto window = std::make_shared<Window>(Rect{120.5, 100.25, 300.5, 220.75}, StyleMask::titled);
        auto content = make<View>();
        window->setContentView(content);
        content->addSubview(TextField::label("Opaque"));
        window->makeKeyAndOrderFront();
        scene.settle();
        const auto* server = scene.windows().window(uint32_t(window->windowNumber()));
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(server->spec.opaqueCornerRadius.has_value());

        auto picture = [&] {
            cairo_surface_t* surface = sim::DesktopRenderer::renderDesktop(scene.desktop(), scale);
            auto pixels = pixelsOf(surface);
            cairo_surface_destroy(surface);
            return pixels;
        };
        const auto culled = picture();
        window->setOpaque(false);
        scene.settle();
        EXPECT_FALSE(server->spec.opaqueCornerRadius.has_value());
        // The window's background is opaque anyway: only the skipping differs.
        EXPECT_EQ(picture(), culled) << "scale " << scale;
        window->close();
    }
}

// A window's pictures reuse the memory of its last one once that is dropped. The reused memory
// is cleared first: what the last picture drew and this one leaves clear stays clear. A picture
// that is still held keeps its pixels; copies own theirs; a picture may outlive its window.
TEST(DrawingCaches, AWindowsNextPictureReusesMemoryWithoutShowingTheLast) {
    auto window = std::make_shared<Window>(Rect{0, 0, 40, 20}, StyleMask::borderless);
    window->setOpaque(false);
    window->setBackgroundColor(Color::clear());
    auto content = make<View>(Rect{0, 0, 40, 20});
    auto block = make<View>(Rect{0, 0, 20, 20});
    block->setWantsLayer(true);
    block->layer()->backgroundColor = RGBA{1, 0, 0, 1};
    content->addSubview(block);
    window->setContentView(content);
    auto alphaAt = [](const Bitmap& b, int x, int y) { return b.pixel(x, y).a; };

    Bitmap first = renderWindow(*window, 1);
    EXPECT_EQ(alphaAt(first, 5, 10), 1);
    EXPECT_EQ(alphaAt(first, 35, 10), 0);
    const Bitmap copy = first;
    first = {};  // its memory goes back to the window

    block->setFrameOrigin({20, 0});
    Bitmap second = renderWindow(*window, 1);
    EXPECT_EQ(alphaAt(second, 5, 10), 0) << "the last picture's block must not show through";
    EXPECT_EQ(alphaAt(second, 35, 10), 1);
    EXPECT_EQ(alphaAt(copy, 5, 10), 1) << "a copy keeps its own pixels";

    // While `second` is held, the next picture gets memory of its own.
    block->setFrameOrigin({0, 0});
    const Bitmap third = renderWindow(*window, 1);
    EXPECT_EQ(alphaAt(second, 35, 10), 1);
    EXPECT_EQ(alphaAt(third, 35, 10), 0);
    EXPECT_EQ(alphaAt(third, 5, 10), 1);

    // A picture of another size, and one that outlives its window.
    window->setFrame({0, 0, 30, 20});
    const Bitmap smaller = renderWindow(*window, 2);
    EXPECT_EQ(smaller.width(), 60);
    EXPECT_EQ(alphaAt(smaller, 10, 20), 1);
    EXPECT_EQ(alphaAt(smaller, 50, 20), 0);
    Bitmap kept = renderWindow(*window, 1);
    window.reset();
    content.reset();
    EXPECT_EQ(alphaAt(kept, 5, 10), 1);
    kept = {};
}

}  // namespace
}  // namespace mac
