#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/sim/apps/TextEdit.h"

#include <array>
#include <cstdio>
#include <cstdlib>

using namespace mac;
using mac::sim::Scene;

namespace {

sim::ContentPainter solid(int r, int g, int b) {
    return [=](cairo_t* cr, double, double) {
        cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
        cairo_paint(cr);
    };
}

// Two screens with three document windows, one of them on the second screen and one partly
// covering another.
TEST(SceneRender, TwoScreensWithThreeWindowsShowAsAPersonSeesThem) {
    Scene scene;
    scene.addScreen(1440, 900, 1);
    scene.addScreen(1280, 800, Scene::Side::right, 1);
    auto& app = scene.launch("com.example.editor", "Editor");
    auto open = [&](const char* title, Rect frame, sim::ContentPainter p) {
        sim::WindowSpec spec;
        spec.title = title;
        spec.frame = frame;
        spec.painter = std::move(p);
        return scene.openWindow(app, spec);
    };
    open("Report.txt", {120, 120, 640, 480}, solid(255, 255, 255));
    open("Letter.txt", {480, 300, 600, 420}, solid(217, 235, 255));
    open("Notes.txt", {1640, 160, 700, 500}, solid(255, 247, 204));

    std::string path = (std::filesystem::path(testing::TempDir()) / "two-screens.png").string();
    ASSERT_TRUE(scene.writePng(path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    Image img = sim::DesktopRenderer::imageFrom(png);
    cairo_surface_destroy(png);
    ASSERT_EQ(img.width, 1440 + 1280);
    ASSERT_EQ(img.height, 900);

    using P = Image::Pixel;
    struct Sample {
        const char* what;
        int x, y;
        P want;
    };
    for (const Sample& s : {
             Sample{"Report's content", 200, 400, P{255, 255, 255, 255}},
             Sample{"Letter's content over Report", 700, 600, P{217, 235, 255, 255}},
             Sample{"Notes' content on the second screen", 1990, 500, P{255, 247, 204, 255}},
             Sample{"Report's title bar", 300, 130, P{236, 236, 236, 255}},
             // Only the active window (Notes, opened last) shows the buttons' colours.
             Sample{"Letter's close button, grey", 494, 314, P{208, 208, 208, 255}},
             Sample{"Notes' green button", 1694, 174, P{40, 200, 64, 255}},
         }) {
        EXPECT_EQ(img.pixel(s.x, s.y), s.want) << s.what;
    }
    // The menu bar is light on both screens; the desktop picture below it is not.
    for (int x : {700, 2000}) {
        EXPECT_GT(img.pixel(x, 10).g, 220) << x;
        EXPECT_LT(img.pixel(x, 60).g, 160) << x;
    }
    // The Dock sits at the bottom of the primary screen only and shows the app's icon.
    EXPECT_NE(img.pixel(720, 870), img.pixel(100, 870));
}

}  // namespace

namespace {

// The same scene with real TextEdit documents: windows titled by file name, their text drawn.
TEST(SceneRender, TextEditDocumentsOnTwoScreens) {
    Scene scene;
    scene.addScreen(1440, 900, 1);
    scene.addScreen(1280, 800, Scene::Side::right, 1);
    sim::TemporaryHome home;
    auto folder = home.home().documents();
    auto& textEdit = scene.launch<sim::TextEdit>();
    struct Doc {
        const char* name;
        Rect frame;
    };
    std::vector<uint32_t> windows;
    for (const Doc& d : {Doc{"Report.txt", {120, 120, 640, 480}}, Doc{"Letter.txt", {480, 300, 600, 420}},
                         Doc{"Notes.txt", {1640, 160, 700, 500}}}) {
        auto path = folder / d.name;
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("The quick brown fox jumps over the lazy dog.\n", f);
        std::fclose(f);
        ASSERT_TRUE(textEdit.openDocument(path.string()));
        uint32_t w = textEdit.keyWindow();
        scene.desktop().windowServer().setFrame(w, d.frame);
        windows.push_back(w);
    }
    scene.settle();
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(scene.desktop().windowServer().window(windows[i])->spec.title,
                  (std::array{"Report.txt", "Letter.txt", "Notes.txt"})[i]);

    std::string path = (std::filesystem::path(testing::TempDir()) / "textedit-two-screens.png").string();
    ASSERT_TRUE(scene.writePng(path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    Image img = sim::DesktopRenderer::imageFrom(png);
    cairo_surface_destroy(png);
    // Each document shows dark text on a light page near its top-left corner.
    for (auto [x0, y0] : {std::pair{130, 150}, std::pair{490, 330}, std::pair{1650, 190}}) {
        int dark = 0;
        for (int y = y0; y < y0 + 30; ++y)
            for (int x = x0; x < x0 + 300; ++x)
                if (img.pixel(x, y).g < 100)
                    ++dark;
        EXPECT_GT(dark, 20) << x0 << "," << y0;
    }
}

}  // namespace

namespace {

uint32_t pixelOf(cairo_surface_t* s, int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             size_t(y) * size_t(cairo_image_surface_get_stride(s)))[x];
}

// Whether two pixels differ by more than the rounding of an antialiased edge drawn under another
// clip (a level or two).
bool differ(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
            return true;
    return false;
}

// An area redrawn alone shows what the whole screen drawn afresh shows there, however thin and
// wherever it lies in a window's shadow: bands beside each edge of a window over another, out to
// where the shadow ends, each drawn alone over a picture of another moment.
TEST(SceneRender, ThinAreasAroundAWindowRedrawnAloneMatchTheWholePicture) {
    Scene scene;
    scene.addScreen(800, 600, 2);
    auto& app = scene.launch("com.example.editor", "Editor");
    sim::WindowSpec back;
    back.title = "Back";
    back.frame = {60, 60, 600, 440};
    back.painter = solid(217, 235, 255);
    scene.openWindow(app, back);
    sim::WindowSpec front;
    front.title = "Front";
    front.frame = {200, 160, 300, 200};
    front.painter = solid(255, 255, 255);
    scene.openWindow(app, front);
    const Rect f = front.frame;
    cairo_surface_t* whole = sim::DesktopRenderer::renderDesktop(scene.desktop(), 2);
    cairo_surface_flush(whole);
    const int width = cairo_image_surface_get_width(whole), height = cairo_image_surface_get_height(whole);
    cairo_surface_t* pieces = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    for (double out = 0; out <= 11; out += 0.5) {
        const Rect bands[] = {{f.minX(), f.maxY() + out, f.width(), 0.5},
                              {f.minX(), f.minY() - out - 0.5, f.width(), 0.5},
                              {f.minX() - out - 0.5, f.minY(), 0.5, f.height()},
                              {f.maxX() + out, f.minY(), 0.5, f.height()}};
        for (const Rect& band : bands) {
            cairo_t* cr = cairo_create(pieces);
            cairo_set_source_rgb(cr, 1, 0, 1);
            cairo_paint(cr);
            cairo_scale(cr, 2, 2);
            cairo_rectangle(cr, band.minX(), band.minY(), band.width(), band.height());
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            cairo_paint(cr);
            sim::DesktopRenderer::drawDesktop(cr, scene.desktop());
            cairo_destroy(cr);
            cairo_surface_flush(pieces);
            long off = 0;
            for (int y = int(band.minY() * 2); y < int(band.maxY() * 2); ++y)
                for (int x = int(band.minX() * 2); x < int(band.maxX() * 2); ++x)
                    off += differ(pixelOf(whole, x, y), pixelOf(pieces, x, y));
            EXPECT_EQ(off, 0) << "band at " << band.minX() << ", " << band.minY() << ", " << band.width()
                              << " × " << band.height();
        }
    }
    cairo_surface_destroy(pieces);
    cairo_surface_destroy(whole);
}

// A window drawn the quick way shows what its outlines drawn whole show: its frame's fill left to
// a painter that fills its content (against the same window with a painter that promises
// nothing), and its shadow's straight sides filled as rectangles (against the shadow's six
// rounded layers drawn over the desk without the window), at several scales, on whole pixels and
// between them.
TEST(SceneRender, AWindowDrawnTheQuickWayShowsWhatItsOutlinesDrawnWholeShow) {
    struct Case {
        double scale;
        Rect frame;
    };
    const Case cases[] = {{2, {200, 160, 300, 200}},
                          {1, {200, 160, 300, 200}},
                          {1.5, {200, 160, 300, 200}},
                          {1.5, {201, 161, 301, 201}},
                          {2, {200.25, 160.5, 300.75, 200.3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "at " << c.scale << ", " << c.frame.minX() << ", " << c.frame.minY() << ", "
                     << c.frame.width() << " × " << c.frame.height());
        Scene scene;
        scene.addScreen(800, 600, 2);
        auto& app = scene.launch("com.example.editor", "Editor");
        sim::WindowSpec back;
        back.title = "Back";
        back.frame = {60, 60, 600, 440};
        back.painter = solid(217, 235, 255);
        scene.openWindow(app, back);
        sim::WindowSpec front;
        front.title = "Front";
        front.frame = c.frame;
        front.painter = solid(255, 247, 204);
        front.painterFillsContent = true;
        const uint32_t number = scene.openWindow(app, front);
        scene.settle();
        auto render = [&] {
            cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), c.scale);
            cairo_surface_flush(s);
            return s;
        };
        const Rect& f = c.frame;
        // Pixels that differ, within the box of the shadow's reach less the window's own box.
        auto differing = [&](cairo_surface_t* a, cairo_surface_t* b, bool outsideOnly) {
            long n = 0;
            const int height = cairo_image_surface_get_height(a), width = cairo_image_surface_get_width(a);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const double px = x / c.scale, py = y / c.scale;
                    const bool inReach = px >= f.minX() - 12 && px < f.maxX() + 12 && py >= f.minY() - 12 &&
                                         py < f.maxY() + 12;
                    const bool inFrame =
                        px >= f.minX() - 1 && px < f.maxX() + 1 && py >= f.minY() - 1 && py < f.maxY() + 1;
                    if (!outsideOnly || (inReach && !inFrame))
                        n += pixelOf(a, x, y) != pixelOf(b, x, y);
                }
            return n;
        };
        cairo_surface_t* quick = render();
        scene.windows().window(number)->spec.painterFillsContent = false;
        cairo_surface_t* filled = render();
        EXPECT_EQ(differing(quick, filled, false), 0) << "the frame's fill";
        scene.windows().close(number);
        scene.settle();
        cairo_surface_t* layered = render();
        cairo_t* cr = cairo_create(layered);
        cairo_scale(cr, c.scale, c.scale);
        for (int i = 1; i <= 6; ++i) {
            sim::AppPainting::roundedRect(cr, f.minX() - i, f.minY() - i + 3, f.width() + 2 * i,
                                          f.height() + 2 * i, 10 + i);
            sim::AppPainting::setColour(cr, 0x000000, 0.03);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(layered);
        EXPECT_EQ(differing(quick, layered, true), 0) << "the shadow";
        for (cairo_surface_t* s : {quick, filled, layered})
            cairo_surface_destroy(s);
    }
}

}  // namespace
