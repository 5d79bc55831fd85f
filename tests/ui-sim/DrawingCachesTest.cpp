#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/ui/CairoContext.h"
#include "platform/sim/ui/ViewPainter.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualEffectView.h"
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

// A material with rounded corners, drawn into a window's picture piece by piece, is filled
// without its mask where the mask covers whole rows. It must equal the material painted through
// its mask over all of it: at whole and fractional scales and places, in both appearances, with
// a tiled and a stretched mask, in a window whose rounded corners clip it, under a view that fades
// it and under one that clips it at parts of pixels.
TEST(DrawingCaches, AMaterialDrawnInPiecesEqualsTheMaterialMaskedWhole) {
    using Mode = Picture::ResizingMode;
    // Where the material lies in the content, in points.
    const Rect inside{10.5, 7.25, 700, 480}, edge{3, 4, 740, 500}, past{-20, -20, 800, 560};
    struct Case {
        const char* name;
        double scale;
        const Rect& frame;
        Appearance appearance;
        Material material;
        Mode mode;
        bool titled;   // the window's rounded corners clip the material's lower corners
        double fade;   // the alpha of a view between the content and the material
        bool clipped;  // that view clips the material at parts of pixels
    };
    const Appearance light = Appearance::aqua, dark = Appearance::darkAqua;
    const std::vector<Case> cases = {
        {"2×", 2, inside, light, Material::hudWindow, Mode::tile, false, 1, false},
        {"1.5×, dark", 1.5, inside, dark, Material::sidebar, Mode::tile, false, 1, false},
        {"1×, stretched mask", 1, edge, light, Material::menu, Mode::stretch, false, 1, false},
        {"2×, past a titled window's corners", 2, past, light, Material::sheet, Mode::tile, true, 1, false},
        {"1.5×, faded", 1.5, inside, dark, Material::popover, Mode::tile, false, 0.6, false},
        {"1.5×, clipped at parts of pixels", 1.5, past, light, Material::hudWindow, Mode::tile, false, 1,
         true},
    };
    const Size size{760, 520};
    for (const Case& c : cases) {
        const Picture mask = Picture::drawn({25, 25}, [](GraphicsContext& g, Rect r) {
                                 g.setFillColor(Color::black());
                                 g.fillRoundedRect(r, 12);
                             }).resizable({12, 12, 12, 12}, c.mode);
        // The same window twice: one with the material, one with a view that paints the
        // material's colour through the mask over the whole view at once.
        auto windowWith = [&](const std::shared_ptr<View>& painted) {
            auto window = std::make_shared<Window>(Rect{0, 0, size.width, size.height},
                                                   c.titled ? StyleMask::titled : StyleMask::borderless);
            window->setOpaque(false);
            window->setBackgroundColor(Color::clear());
            window->setAppearance(c.appearance);
            auto content = make<View>(Rect{{0, 0}, window->contentRectForFrame(window->frame()).size});
            auto holder = make<View>(c.clipped ? Rect{5.3, 6.7, 740.2, 500.45} : content->bounds());
            holder->setAlphaValue(c.fade);
            if (c.clipped) {
                holder->setWantsLayer(true);
                holder->layer()->masksToBounds = true;
            }
            holder->addSubview(painted);
            content->addSubview(holder);
            window->setContentView(content);
            return window;
        };
        auto material = make<VisualEffectView>(c.frame);
        material->setMaterial(c.material);
        material->setMaskImage(mask);
        const RGBA colour = material->materialColour(c.appearance);
        auto masked = make<View>(c.frame);
        masked->setDrawHandler([&](View& v, GraphicsContext& g, Rect) {
            cairo_t* cr = dynamic_cast<sim::CairoContext&>(g).cairo();
            cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
            g.drawImage(mask, v.bounds());
            cairo_pattern_t* coverage = cairo_pop_group(cr);
            cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
            cairo_mask(cr, coverage);
            cairo_pattern_destroy(coverage);
        });
        const auto pieces = windowWith(material), reference = windowWith(masked);
        const Bitmap drawn = renderWindow(*pieces, c.scale);
        ASSERT_GT(drawn.width(), 512) << "the window is drawn in more than one piece";
        // Borderless, the window is its content alone: the reference is painted in one go.
        const Bitmap expected = c.titled ? renderWindow(*reference, c.scale)
                                         : renderViewClear(*reference->contentView(), size, c.scale);
        ASSERT_EQ(drawn.width(), expected.width());
        ASSERT_EQ(drawn.height(), expected.height());
        size_t differing = 0, shown = 0;
        for (size_t i = 0; i < size_t(drawn.width()) * size_t(drawn.height()); ++i) {
            differing += drawn.data()[i] != expected.data()[i];
            shown += (drawn.data()[i] >> 24) != 0;
        }
        EXPECT_EQ(differing, 0u) << c.name;
        EXPECT_GT(shown, size_t(drawn.width()) * size_t(drawn.height()) / 2) << c.name;
        // Drawn again from the kept coverage, the same.
        material->setNeedsDisplay();
        const Bitmap again = renderWindow(*pieces, c.scale);
        EXPECT_TRUE(std::equal(again.data(), again.data() + size_t(again.width()) * size_t(again.height()),
                               drawn.data()))
            << c.name;
    }
}

// A material's kept coverage serves only where it was drawn: a window redrawn first in a small
// area (as the screen redraws what changed) and then whole must look as one drawn whole at once.
TEST(DrawingCaches, AMaterialFirstDrawnInASmallAreaIsWholeWhenDrawnWhole) {
    auto windowWithMaterial = [] {
        auto window = std::make_shared<Window>(Rect{0, 0, 400, 300}, StyleMask::borderless);
        window->setOpaque(false);
        window->setBackgroundColor(Color::clear());
        auto material = make<VisualEffectView>(Rect{0, 0, 400, 300});
        material->setMaterial(Material::hudWindow);
        material->setMaskImage(Picture::drawn({49, 49}, [](GraphicsContext& g, Rect r) {
                                   g.setFillColor(Color::black());
                                   g.fillRoundedRect(r, 24);
                               }).resizable({24, 24, 24, 24}, Picture::ResizingMode::tile));
        window->setContentView(material);
        return window;
    };
    auto draw = [](Window& window, const Rect* area) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        if (area) {
            cairo_rectangle(cr, area->minX(), area->minY(), area->width(), area->height());
            cairo_clip(cr);
        }
        sim::paintWindow(window, cr, 400, 300);
        cairo_destroy(cr);
        std::vector<uint32_t> pixels = pixelsOf(surface);
        cairo_surface_destroy(surface);
        return pixels;
    };
    const auto fresh = windowWithMaterial(), redrawn = windowWithMaterial();
    const Rect small{180, 130, 40, 30};
    draw(*redrawn, &small);
    EXPECT_EQ(draw(*redrawn, nullptr), draw(*fresh, nullptr));
}

// The largest difference of one colour or alpha level between two pictures of the same size.
int largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int largest = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return largest;
}

// A picture of `width` × `height` pixels, partly see-through, its colours set by `seed`.
Bitmap patterned(int width, int height, uint32_t seed) {
    Bitmap source(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t a = (x * 7 + y * 3 + seed) % 5 == 0 ? 0x80 : 0xff;
            const uint32_t r = (x * 37 + y * 11 + seed * 91) % 256 * a / 255,
                           g = (x * 5 + y * 53 + seed * 17) % 256 * a / 255, b = (x ^ y) * 3 % 256 * a / 255;
            source.data()[size_t(y) * size_t(width) + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return source;
}

// A picture drawn scaled again the same way is laid down from a copy kept at the drawn size. It
// must look as the picture filtered afresh: shrunk and enlarged, at whole and fractional places,
// at 1× and 2×, over pieces of a target that it crosses (as a window's kept picture is drawn),
// and when the copy made in one piece is laid down in another. Within 2 levels: cairo's own
// filtering of a picture moved by whole pixels differs by as much (its sampling positions are
// rounded from where the picture lies), and the copy is filtered where its corner lies. A picture
// let go and another made in its memory is not drawn from the first one's copy.
TEST(DrawingCaches, APictureDrawnScaledAgainLooksAsThePictureFilteredAfresh) {
    const Bitmap source = patterned(97, 61, 0);
    struct Case {
        Rect rect;
        double scale;
    };
    const Case cases[] = {
        {{10, 8, 80, 50}, 2},         {{10.25, 8.75, 71.5, 44.3}, 2}, {{3.3, 4.6, 83.1, 52.2}, 1},
        {{12.5, 6.5, 150, 100}, 1.5}, {{140, 90, 60.7, 40.1}, 2},     {{0, 0, 97, 61}, 1},
        {{5.5, 7.25, 12, 7.5}, 2},    {{20.3, 20, 60, 38}, 2},
    };
    // The picture drawn into the piece of the target at (`pieceX`, `pieceY`), over a background.
    auto draw = [](const Picture& picture, const Case& c, int pieceX, int pieceY) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 0.2, 0.5, 0.7, 0.6);
        cairo_paint(cr);
        cairo_translate(cr, -pieceX, -pieceY);
        cairo_scale(cr, c.scale, c.scale);
        sim::CairoContext context(cr, true, Appearance::aqua);
        context.drawImage(picture, c.rect, 1, std::nullopt);
        cairo_destroy(cr);
        auto pixels = pixelsOf(surface);
        cairo_surface_destroy(surface);
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.minX() << "," << c.rect.minY() << " " << c.rect.width()
                                        << "×" << c.rect.height() << " at " << c.scale << "×");
        const Picture kept(source);
        for (auto [pieceX, pieceY] : {std::pair{0, 0}, std::pair{0, 0}, std::pair{0, 0}, std::pair{64, 32}}) {
            const Picture fresh(source);  // drawn once: filtered
            EXPECT_LE(largestDifference(draw(kept, c, pieceX, pieceY), draw(fresh, c, pieceX, pieceY)), 2)
                << "piece " << pieceX;
        }
    }
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const Case& c = cases[1];
        draw(Picture(patterned(97, 61, seed)), c, 0, 0);
        const Picture next(patterned(97, 61, seed + 10));  // most likely in the memory just let go
        EXPECT_LE(
            largestDifference(draw(next, c, 0, 0), draw(Picture(patterned(97, 61, seed + 10)), c, 0, 0)), 2)
            << "picture " << seed;
    }
}

}  // namespace
}  // namespace mac
