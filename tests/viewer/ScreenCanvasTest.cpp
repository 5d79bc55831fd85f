// The viewer's canvas redraws only what the window server reports changed: after every kind of
// change the picture it shows is the one drawn afresh, byte for byte, and an area reported many
// times before a redraw is drawn once.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/switcher/SwitcherPanel.h"
#include "main/windows/WindowList.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/sim/viewer/ScreenCanvas.h"

namespace {

using namespace mac;

// Pixels of the canvas that differ from the picture drawn afresh, within `area` (points) when
// given.
long differingPixels(const sim::ScreenCanvas& canvas, std::optional<Rect> area = std::nullopt) {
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
            off += p[x] != q[x] && (!area || area->contains(canvas.toPoints(x, y)));
    }
    cairo_surface_destroy(fresh);
    return off;
}

class ScreenCanvasTest : public ::testing::Test {
  protected:
    ScreenCanvasTest() {
        sim::setPreferencesFolder(home_.home().preferences(), false);
        scene_.addScreen(1280, 800, 2);
        sim::Dock::start(scene_.desktop());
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
        small.painter = [shade = shade_, paints = smallPaints_, painted = smallPainted_](cairo_t* cr, double,
                                                                                         double) {
            ++*paints;
            double x0, y0, x1, y1;
            cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
            *painted = std::max(*painted, (x1 - x0) * (y1 - y0));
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
    // How often the small window was painted, and the largest area (points) painted at once.
    std::shared_ptr<int> smallPaints_ = std::make_shared<int>(0);
    std::shared_ptr<double> smallPainted_ = std::make_shared<double>(0);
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
        // Shown again under its number, it starts from the backdrop it kept: what changed
        // beneath it meanwhile must show.
        {"a window where it was changed",
         [&] {
             ws.setFrame(windows_[2], {450, 240, 500, 360});
         }},
        {"the panel shown once more",
         [&] {
             panel.show({&list, list.size(), "", 1, true}, none);
         }},
        {"the panel hidden again", [&] { panel.hide(); }},
        {"a window minimised", [&] { ws.setMinimised(windows_[0], true); }},
    };
    for (const auto& step : steps) {
        step.make();
        scene_.settle();
        canvas_.redraw();
        EXPECT_EQ(differingPixels(canvas_), 0) << "after " << step.change;
    }
}

// The Dock blurs what lies beneath it: the pointer's small areas over it, redrawn alone, show
// the same blur as the whole Dock drawn afresh, after its tiles came and went.
TEST_F(ScreenCanvasTest, ThePointerOverTheDockLeavesNoTraceOfItsTiles) {
    auto& ws = scene_.windows();
    auto dockFrame = [&] {
        for (uint32_t n : ws.windowsOf(sim::Desktop::dockPid))
            if (const sim::SimWindow* w = ws.window(n); w && w->spec.title == "Dock")
                return w->frame;
        return Rect{};
    };
    ASSERT_FALSE(dockFrame().isEmpty());
    // What the Dock covers, and the blur's reach around it.
    auto dockArea = [&] {
        const Rect f = dockFrame();
        return Rect{f.minX() - 30, f.minY() - 30, f.width() + 60, f.height() + 60};
    };
    ws.setMinimised(windows_[0], true);
    scene_.settle();
    canvas_.redraw();
    // The pointer rests on the minimised window's tile, the Dock's last, which then goes.
    const Rect grown = dockFrame();
    const Point tile{grown.maxX() - 35, grown.midY()};
    scene_.moveMouse(tile);
    canvas_.redraw();
    ASSERT_EQ(differingPixels(canvas_, dockArea()), 0);
    ws.setMinimised(windows_[0], false);
    scene_.settle();
    canvas_.redraw();
    EXPECT_EQ(differingPixels(canvas_, dockArea()), 0) << "the tile gone";
    for (const Point to :
         {Point{tile.x - 20, tile.y}, Point{dockFrame().minX() + 30, tile.y}, Point{20, 20}}) {
        scene_.moveMouse(to);
        canvas_.redraw();
        EXPECT_EQ(differingPixels(canvas_, dockArea()), 0) << "the pointer moved to " << to.x << ", " << to.y;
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

// Pixels that differ between two pictures of the same size.
long differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    long off = 0;
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y) {
        const auto* p = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(a) + size_t(y) * size_t(cairo_image_surface_get_stride(a)));
        const auto* q = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(b) + size_t(y) * size_t(cairo_image_surface_get_stride(b)));
        for (int x = 0; x < cairo_image_surface_get_width(a); ++x)
            off += p[x] != q[x];
    }
    return off;
}

// The switcher's panel shown again lays its kept blur over what it covers: the windows there are
// not drawn again unless they changed meanwhile, and the picture is the one a blur made afresh
// draws, on the screen and on a blank canvas (where the panel's rounded corners and see-through
// parts would show anything left undrawn).
TEST_F(ScreenCanvasTest, APanelShownAgainDrawsBeneathWhatItCoversOnlyWhatChanged) {
    cv::SwitcherPanel panel;
    std::vector<cv::SwitchableWindow> list = cv::WindowList::current({});
    ASSERT_GE(list.size(), 3u);
    cv::SwitcherPanel::Callbacks none{[](size_t) {}, [](size_t) {}, [](std::string) {}, [] { return false; }};
    auto& ws = scene_.windows();
    for (const bool pictures : {false, true})
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(std::string(pictures ? "pictures" : "icons") + (changed ? ", changed beneath" : ""));
            panel.show({&list, list.size(), "", 1, pictures}, none);
            scene_.settle();
            canvas_.redraw();
            const Rect small = ws.window(windows_[3])->frame,
                       under = ws.window(panel.window()->windowNumber())->frame;
            ASSERT_EQ(under.intersection(small), small) << "the small window lies beneath the panel";
            panel.hide();
            scene_.settle();
            canvas_.redraw();
            const int paints = *smallPaints_;
            if (changed) {
                // The small window, under the middle of the panel, in another colour.
                ++*shade_;
                ws.contentChanged(windows_[3]);
            }
            panel.show({&list, list.size(), "", 1, pictures}, none);
            scene_.settle();
            canvas_.redraw();
            if (changed)
                EXPECT_GT(*smallPaints_, paints) << "the small window changed beneath the panel";
            else
                EXPECT_EQ(*smallPaints_, paints) << "the small window beneath the panel was drawn again";
            cairo_surface_t* kept = canvas_.pictureAfresh();
            ws.backdropCache().clear();
            cairo_surface_t* fresh = canvas_.pictureAfresh();
            EXPECT_EQ(differingPixels(kept, fresh), 0) << "drawn afresh from the kept blur";
            cairo_surface_destroy(kept);
            cairo_surface_destroy(fresh);
            EXPECT_EQ(differingPixels(canvas_), 0) << "on the screen";
            panel.hide();
            scene_.settle();
            canvas_.redraw();
        }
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

// A window moved a little reports where it was and where it is: the pixels both hold are drawn
// once, not twice.
TEST_F(ScreenCanvasTest, AWindowMovedALittleIsDrawnOverItsUnionOnce) {
    auto& ws = scene_.windows();
    const uint64_t start = canvas_.pixelsRedrawn();
    ws.contentChanged(windows_[2]);
    canvas_.redraw();
    const uint64_t once = canvas_.pixelsRedrawn() - start;
    ASSERT_GT(once, 0u);
    const Rect frame = ws.window(windows_[2])->frame;
    ws.setFrame(windows_[2], {frame.minX() + 10, frame.minY() + 6, frame.width(), frame.height()});
    canvas_.redraw();
    EXPECT_LT(double(canvas_.pixelsRedrawn() - start - once), 1.2 * double(once));
    EXPECT_EQ(differingPixels(canvas_), 0);
}

// A window dragged keeps a picture of itself while it looks the same: once it is made (at the
// second step of a move), only its rounded corners are painted, the rest copied; and every step
// shows the picture drawn afresh, through a change of its content and of the active window.
TEST_F(ScreenCanvasTest, AWindowDraggedIsCopiedFromItsPictureWhileItLooksTheSame) {
    auto& ws = scene_.windows();
    const uint32_t small = windows_[3];
    const Rect start = ws.window(small)->frame;
    const double whole = start.width() * (start.height() - sim::WindowServer::titleBarHeight);
    for (int step = 1; step <= 8; ++step) {
        if (step == 4) {
            ++*shade_;
            ws.contentChanged(small);
        }
        if (step == 6)
            scene_.desktop().activate(ws.window(small)->ownerPid);
        *smallPainted_ = 0;
        ws.setFrame(small,
                    {start.minX() - 12 * step, start.minY() + 4 * step, start.width(), start.height()});
        scene_.settle();
        canvas_.redraw();
        const double painted = *smallPainted_;
        EXPECT_EQ(differingPixels(canvas_), 0) << "step " << step;
        // A step after a change paints it whole, the next one into its picture.
        if (step == 3 || step == 8)
            EXPECT_LT(painted, whole / 4) << "step " << step;
        else if (step == 4 || step == 6)
            EXPECT_EQ(painted, whole) << "step " << step;
    }
}

}  // namespace
