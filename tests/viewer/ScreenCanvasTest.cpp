// The viewer's canvas redraws only what the window server reports changed: after every kind of
// change the picture it shows is the one drawn afresh, byte for byte, and an area reported many
// times before a redraw is drawn once.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/switcher/SwitcherPanel.h"
#include "main/windows/WindowList.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/sim/viewer/ScreenCanvas.h"

namespace {

using namespace mac;

// Pixels of the canvas that differ from the picture drawn afresh.
long differingPixels(const sim::ScreenCanvas& canvas) {
    cairo_surface_t* fresh = canvas.pictureAfresh();
    cairo_surface_t* shown = canvas.surface();
    cairo_surface_flush(shown);
    const int width = canvas.pixelWidth(), height = canvas.pixelHeight();
    const int a = cairo_image_surface_get_stride(fresh), b = cairo_image_surface_get_stride(shown);
    long off = 0;
    for (int y = 0; y < height; ++y) {
        const auto* p =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(fresh) + size_t(y) * a);
        const auto* q =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shown) + size_t(y) * b);
        for (int x = 0; x < width; ++x)
            off += p[x] != q[x];
    }
    cairo_surface_destroy(fresh);
    return off;
}

class ScreenCanvasTest : public ::testing::Test {
  protected:
    ScreenCanvasTest() {
        sim::setPreferencesFolder(home_.home().preferences(), false);
        scene_.addScreen(1280, 800, 2);
        auto& textEdit = scene_.launch<sim::TextEdit>();
        auto& finder = scene_.launch<sim::Finder>();
        finder.start();
        auto& plain = scene_.launch("com.example.plain", "Plain");
        const std::filesystem::path note = home_.root() / "Documents" / "Note.txt";
        std::ofstream(note) << "A line of text\nand another, a little longer than the first.\n";
        textEdit.openDocument(note.string());
        scene_.settle();
        windows_.push_back(scene_.windows().windowsOf(textEdit.pid()).front());
        windows_.push_back(finder.openFolder(home_.root() / "Documents"));
        windows_.push_back(scene_.openWindow(plain, "Plain", {500, 300, 500, 360}));
        // A small window whose colour changes with each redraw it reports, under the middle of the
        // screen where the switcher's panel shows.
        sim::WindowSpec small;
        small.title = "Small";
        small.frame = {600, 370, 90, 60};
        small.painter = [shade = shade_](cairo_t* cr, double, double) {
            cairo_set_source_rgb(cr, 0.2 + 0.1 * (*shade % 5), 0.5, 0.3);
            cairo_paint(cr);
        };
        windows_.push_back(scene_.openWindow(plain, small));
        scene_.windows().setFrame(windows_[0], {80, 120, 520, 380});
        scene_.windows().setFrame(windows_[1], {360, 200, 600, 420});
        scene_.settle();
        canvas_.layOut(2560, 1600);
        canvas_.redraw();
    }

    sim::TemporaryHome home_;
    sim::Scene scene_;
    sim::ScreenCanvas canvas_{scene_.desktop(), nullptr};
    std::vector<uint32_t> windows_;
    std::shared_ptr<int> shade_ = std::make_shared<int>(0);
};

TEST_F(ScreenCanvasTest, EveryRedrawOfWhatChangedShowsThePictureDrawnAfresh) {
    cv::SwitcherPanel panel;
    std::vector<cv::SwitchableWindow> list = cv::WindowList::current({});
    ASSERT_GE(list.size(), 3u);
    cv::SwitcherPanel::Callbacks none{[](size_t) {}, [](size_t) {}, [](std::string) {}, [] { return false; }};
    auto& ws = scene_.windows();
    const struct {
        const char* change;
        std::function<void()> make;
    } steps[] = {
        {"a window moved",
         [&] {
             ws.setFrame(windows_[2], {430, 260, 500, 360});
         }},
        {"a window raised", [&] { ws.raise(windows_[0]); }},
        {"a window's content changed", [&] { ws.contentChanged(windows_[1]); }},
        {"the switcher's panel shown",
         [&] {
             panel.show({&list, list.size(), "", 1, false}, none);
         }},
        {"its selection moved", [&] { panel.markSelected(2); }},
        {"a small area of it redrawn alone",
         [&] {
             ws.damageArea({620, 390, 30, 20});
         }},
        {"a window beneath it changed", [&] { ws.contentChanged(windows_[1]); }},
        {"a window beneath it moved",
         [&] {
             ws.setFrame(windows_[2], {470, 280, 500, 360});
         }},
        {"the panel shown again with pictures",
         [&] {
             panel.show({&list, list.size(), "", 0, true}, none);
         }},
        {"the panel hidden", [&] { panel.hide(); }},
        {"a window minimised", [&] { ws.setMinimised(windows_[0], true); }},
    };
    for (const auto& step : steps) {
        step.make();
        scene_.settle();
        canvas_.redraw();
        EXPECT_EQ(differingPixels(canvas_), 0) << "after " << step.change;
    }
}

// The switcher's panel drawn, a Tab redraws the two tiles whose selection changed, not the panel.
TEST_F(ScreenCanvasTest, ATabRedrawsTheTilesThatChangedAlone) {
    cv::SwitcherPanel panel;
    std::vector<cv::SwitchableWindow> list = cv::WindowList::current({});
    ASSERT_GE(list.size(), 3u);
    cv::SwitcherPanel::Callbacks none{[](size_t) {}, [](size_t) {}, [](std::string) {}, [] { return false; }};
    panel.show({&list, list.size(), "", 1, false}, none);
    scene_.settle();
    canvas_.redraw();
    const Rect frame = panel.window()->frame();
    const double panelPixels = frame.width() * frame.height() * 4;
    const uint64_t before = canvas_.pixelsRedrawn();
    panel.markSelected(2);
    scene_.settle();
    canvas_.redraw();
    const double redrawn = double(canvas_.pixelsRedrawn() - before);
    EXPECT_GT(redrawn, 0);
    EXPECT_LT(redrawn, panelPixels * 0.75) << "of " << panelPixels;
    EXPECT_EQ(differingPixels(canvas_), 0);
}

TEST_F(ScreenCanvasTest, AnAreaReportedManyTimesIsDrawnOnce) {
    scene_.windows().contentChanged(windows_[1]);
    canvas_.redraw();
    const uint64_t before = canvas_.pixelsRedrawn();
    canvas_.redraw();
    ASSERT_EQ(canvas_.pixelsRedrawn(), before) << "nothing changed, nothing drawn";
    scene_.windows().contentChanged(windows_[1]);
    canvas_.redraw();
    const uint64_t once = canvas_.pixelsRedrawn() - before;
    for (int i = 0; i < 20; ++i)
        scene_.windows().contentChanged(windows_[1]);
    canvas_.redraw();
    EXPECT_EQ(canvas_.pixelsRedrawn() - before - once, once);
}

}  // namespace
