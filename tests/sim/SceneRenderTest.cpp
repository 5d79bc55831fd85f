#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/TextEdit.h"

#include <array>
#include <cstdio>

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
