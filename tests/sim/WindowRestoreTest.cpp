/*
 * Checks that windows and the Dock look right on a simulated desktop after minimising, hiding,
 * launching, quitting, scrolling and editing. Most checks compare pictures. full() draws the whole
 * desktop afresh, while partial() repaints only the reported damage on a picture kept for the
 * length of the test, so a change that was not reported shows up as differing pixels. Tests act,
 * let the scene settle and only then draw, and the steps of a sequence rely on the state left by
 * earlier ones.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/SystemSettings.h"
#include "platform/sim/apps/TextEdit.h"

using namespace mac;
using mac::sim::Dock;
using mac::sim::Finder;
using mac::sim::Scene;
using mac::sim::SimApp;
using mac::sim::TextEdit;

namespace {

using P = Image::Pixel;

// Each channel is shifted down, masked to 8 bits and scaled to 0..1: 0x3366CC becomes 0.2, 0.4,
// 0.8. The size arguments are unused, since cairo_paint fills whatever area is currently clipped.
sim::ContentPainter solidPainter(uint32_t rgb) {
    return [rgb](cairo_t* cr, double, double) {
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                             (rgb & 0xFF) / 255.0);
        cairo_paint(cr);
    };
}

// One screen with the Dock and Finder in a fresh home, and a picture of the screen kept up to
// date from the window server's damage reports alone, as the viewer keeps its window.
class WindowRestoreScene : public ::testing::Test {
  protected:
    // The order matters: the scene settles first, then the kept picture is taken, and only then
    // does the observer start. Damage from the setup is thus already in the picture, and later
    // damage is recorded from a known starting point.
    WindowRestoreScene() {
        scene.addScreen(1440, 900, 1);
        dock = &Dock::start(scene.desktop());
        finder = &scene.launch<Finder>();
        finder->start();
        scene.settle();
        kept_ = sim::DesktopRenderer::renderDesktop(scene.desktop(), 1);
        token_ = scene.windows().addDamageObserver([this](const Rect& r) { damaged_.push_back(r); });
    }
    // The observer's lambda holds `this`, so it is removed before the members it writes to are
    // destroyed.
    ~WindowRestoreScene() override {
        scene.windows().removeDamageObserver(token_);
        cairo_surface_destroy(kept_);
    }

    Image full() {
        // renderDesktop hands over a surface that must be destroyed here, once imageFrom has read
        // it. The kept picture and the recorded damage are not touched, so full() can be called at
        // any time.
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 1);
        Image img = sim::DesktopRenderer::imageFrom(s);
        cairo_surface_destroy(s);
        return img;
    }

    // The kept picture with only the damaged areas drawn again, each grown by a window's shadow
    // and rounded out to whole pixels.
    Image partial() {
        // This changes state: it repaints the kept surface and uses up the recorded damage. An
        // area that was never reported stays stale in the kept picture, so it can also show up in
        // the comparisons of later steps.
        cairo_t* cr = cairo_create(kept_);
        for (const Rect& r : damaged_) {
            // With a 9 point margin, a left edge at 100.5 becomes floor(91.5) = 91 and a right
            // edge at 600.5 becomes ceil(609.5) = 610. Whole-pixel edges keep the clip from
            // blending half-covered pixels along its border.
            const double x0 = std::floor(r.minX() - 9), y0 = std::floor(r.minY() - 9);
            const double x1 = std::ceil(r.maxX() + 9), y1 = std::ceil(r.maxY() + 9);
            cairo_save(cr);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_clip(cr);
            // The old pixels are covered first, so that anything translucent drawn on top mixes
            // with this base and not with the earlier picture.
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            cairo_paint(cr);
            // The whole desktop is drawn each time; the clip is what limits the change to the
            // damaged area.
            sim::DesktopRenderer::drawDesktop(cr, scene.desktop());
            // Restoring lifts the clip. Without it the next rectangle would be intersected with
            // this one, as cairo_clip can only shrink the region.
            cairo_restore(cr);
        }
        damaged_.clear();
        cairo_destroy(cr);
        return sim::DesktopRenderer::imageFrom(kept_);
    }

    // Pixels of `area` that differ by more than a rounding step between two pictures.
    static int differing(const Image& a, const Image& b, Rect area) {
        // The far edges are excluded, so {0, 0, 1440, 900} covers x from 0 to 1439 and y from 0 to
        // 899. A pixel counts once if red, green or blue is off by 3 or more; alpha is not
        // compared.
        int count = 0;
        for (int y = int(area.minY()); y < int(area.maxY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
                const P p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2)
                    ++count;
            }
        return count;
    }

    Rect frameOf(uint32_t window) {
        // An unknown window gives an empty rectangle at the origin instead of a failure, so
        // callers that need a real frame must know that the window exists.
        const sim::SimWindow* w = scene.windows().window(window);
        return w ? w->frame : Rect{};
    }

    // `local` is measured from the window's top left corner: {240, 200} in a window at {80, 80}
    // clicks the screen at {320, 280}.
    void clickAt(uint32_t window, Point local) {
        const Rect f = frameOf(window);
        scene.click({f.minX() + local.x, f.minY() + local.y});
        scene.settle();
    }

    // Runs a menu item of an application's menu bar as a person picking it does.
    static bool chooseMenuItem(SimApp& app, const std::string& menuTitle, const std::string& itemTitle) {
        // The action is called directly, without opening the menu, and the scene is not settled
        // here; callers do that. A missing title, a disabled item or one without an action gives
        // false. Returning right after the action avoids walking on through menus it may have
        // changed.
        for (sim::Menu& menu : app.menus())
            if (menu.title == menuTitle)
                for (sim::MenuItem& item : menu.items)
                    if (item.title == itemTitle && item.enabled && item.action) {
                        item.action();
                        return true;
                    }
        return false;
    }

    // Presses the Dock's tile of a minimised window; false when it has none.
    bool restoreFromDock(uint32_t window) {
        auto items = dock->items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == Dock::Item::minimisedWindow && items[i].window == window) {
                // The middle of the tile is clicked, using the frame the Dock reports at that
                // moment, since tiles shift as items come and go.
                scene.click({items[i].frame.midX(), items[i].frame.midY()});
                scene.settle();
                return true;
            }
        return false;
    }

    // The home is declared before the scene, so it is created first and destroyed last: the scene
    // and its applications exist only while the temporary home does.
    sim::TemporaryHome home;
    Scene scene;
    Dock* dock = nullptr;
    Finder* finder = nullptr;

  private:
    // Owned by the fixture: drawn in the constructor, repainted by partial() and destroyed in the
    // destructor.
    cairo_surface_t* kept_ = nullptr;
    std::vector<Rect> damaged_;
    uint64_t token_ = 0;
};

// Minimising or hiding a window and bringing it back shows it exactly as it was: TextEdit's
// text, Finder's folder and a plain window's content survive, by the button and the Dock, by
// the Window menu, and by hiding and activating.
TEST_F(WindowRestoreScene, MinimisedOrHiddenWindowsComeBackAsTheyWent) {
    const std::filesystem::path documents = home.root() / "Documents";
    std::filesystem::create_directories(documents);
    std::ofstream(documents / "Notes.txt") << "Paragraph one stays.\nParagraph two stays too.";
    std::ofstream(documents / "Budget.numbers") << "x";

    // Opening is put off into a function so that each application starts only when its turn comes.
    // It returns the application and the window to follow.
    struct Opened {
        const char* app;
        std::function<std::pair<SimApp*, uint32_t>()> open;
    };
    const Opened opened[] = {
        {"TextEdit",
         [&] {
             auto& te = scene.launch<TextEdit>();
             EXPECT_TRUE(te.openDocument((documents / "Notes.txt").string()));
             scene.settle();
             return std::pair<SimApp*, uint32_t>{&te, te.keyWindow()};
         }},
        {"Finder",
         [&] {
             const uint32_t n = finder->openFolder(documents);
             scene.desktop().activate(finder->pid());
             scene.settle();
             return std::pair<SimApp*, uint32_t>{finder, n};
         }},
        {"a plain application",
         [&] {
             auto& app = scene.launch("com.example.plain", "Plain");
             sim::WindowSpec spec;
             spec.title = "Plain";
             spec.frame = {300, 200, 500, 300};
             spec.painter = solidPainter(0x3366CC);
             const uint32_t n = scene.openWindow(app, spec);
             scene.settle();
             return std::pair<SimApp*, uint32_t>{&app, n};
         }},
    };
    enum class Road { buttonAndDock, windowMenu, hideAndActivate };
    for (const Opened& o : opened) {
        auto [app, window] = o.open();
        ASSERT_NE(window, 0u) << o.app;
        for (Road road : {Road::buttonAndDock, Road::windowMenu, Road::hideAndActivate}) {
            SCOPED_TRACE(std::string(o.app) + " by road " + std::to_string(int(road)));
            // Raising and activating first gives every road the same start: the window is in front
            // and active in the `before` picture, as it should be again after the return.
            scene.windows().raise(window);
            scene.desktop().activate(app->pid());
            scene.settle();
            const Rect frame = frameOf(window);
            const Image before = full();
            switch (road) {
                case Road::buttonAndDock:
                    // The point {34, 14} lies on the minimise button, 20 to the right of the close
                    // button that the next test samples at {14, 14}.
                    clickAt(window, {34, 14});
                    ASSERT_TRUE(scene.windows().window(window)->minimised);
                    // The Dock shows the window's own picture, not a grey tile.
                    for (const auto& item : dock->items())
                        if (item.window == window) {
                            const Image shown = full();
                            EXPECT_NE(shown.pixel(int(item.frame.midX()), int(item.frame.midY())),
                                      (P{0xDD, 0xDD, 0xDD, 255}));
                            EXPECT_TRUE(frameOf(dock->dockWindow()).contains(item.frame.origin));
                        }
                    ASSERT_TRUE(restoreFromDock(window));
                    break;
                case Road::windowMenu:
                    ASSERT_TRUE(chooseMenuItem(*app, "Window", "Minimize"));
                    scene.settle();
                    ASSERT_TRUE(scene.windows().window(window)->minimised);
                    // While minimised, the window is listed in the Window menu under its own
                    // title, and choosing that item brings it back.
                    ASSERT_TRUE(chooseMenuItem(*app, "Window", scene.windows().window(window)->spec.title));
                    scene.settle();
                    break;
                case Road::hideAndActivate:
                    // Hiding belongs to the application and not to the window, so `minimised` is
                    // not checked on this road; activating the application is what shows the
                    // window again.
                    scene.desktop().setHidden(app->pid(), true);
                    scene.settle();
                    scene.desktop().activate(app->pid());
                    scene.settle();
                    break;
            }
            ASSERT_FALSE(scene.windows().window(window)->minimised);
            EXPECT_EQ(frameOf(window), frame);
            EXPECT_EQ(app->keyWindow(), window);
            // Only the window's own frame is compared, so changes elsewhere on the screen, such as
            // in the Dock, do not count.
            EXPECT_EQ(differing(before, full(), frame), 0);
        }
    }
}

// The close, minimise and green buttons show their colours on the active window only, and on
// another window while the pointer rests over them; the screen kept from damage reports alone
// matches a full drawing after every step.
TEST_F(WindowRestoreScene, OnlyTheActiveWindowOrThePointerLightsTheButtons) {
    auto& first = scene.launch("com.example.first", "First");
    const uint32_t a = scene.openWindow(first, "A", {100, 100, 500, 350});
    auto& second = scene.launch("com.example.second", "Second");
    const uint32_t b = scene.openWindow(second, "B", {700, 150, 500, 350});
    // B2 covers part of B from y 420 down, but B's close button is sampled at (714, 164), which
    // stays uncovered.
    const uint32_t b2 = scene.openWindow(second, "B2", {760, 420, 400, 300});
    scene.settle();

    const P red{0xFF, 0x5F, 0x57, 255}, grey{0xD0, 0xD0, 0xD0, 255};
    // Reads the colour from a fresh full drawing at the close button, 14 in and 14 down from the
    // window's corner: (114, 114) for A.
    auto closeButton = [&](uint32_t n) {
        const Rect f = frameOf(n);
        return full().pixel(int(f.minX() + 14), int(f.minY() + 14));
    };
    // Each step gives the expected close button colour of A, B and B2 after its action has
    // settled.
    struct Step {
        const char* what;
        std::function<void()> act;
        P a, b, b2;
    };
    const Step steps[] = {
        {"the last window opened is active", [] {}, grey, grey, red},
        {"a click on A activates First",
         [&] {
             const Rect f = frameOf(a);
             scene.click({f.midX(), f.midY()});
         },
         red, grey, grey},
        {"the pointer over B's buttons lights them",
         [&] {
             const Rect f = frameOf(b);
             // The pointer rests 30 in from B's left edge, not on the close button itself, yet the
             // close button must light as well: the buttons light as a group.
             scene.moveMouse({f.minX() + 30, f.minY() + 14});
         },
         red, red, grey},
        {"moving on greys them again",
         [&] {
             scene.moveMouse({50, 800});
         },
         red, grey, grey},
        {"B2 minimised leaves B as Second's key window",
         [&] {
             // Second has to be active again first, because the pointer steps before this left
             // First as the active application.
             scene.desktop().activate(second.pid());
             scene.settle();
             chooseMenuItem(second, "Window", "Minimize");
         },
         grey, red, grey},
        {"B2 restored from the Dock", [&] { ASSERT_TRUE(restoreFromDock(b2)); }, grey, grey, red},
        {"Second hidden activates First", [&] { scene.desktop().setHidden(second.pid(), true); }, red, grey,
         grey},
        {"Second quit", [&] { second.quit(); }, red, grey, grey},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        scene.settle();
        const Image now = full();
        // Calling partial() at each step ties the damage to that step, so the trace names the
        // action whose report fell short.
        EXPECT_EQ(differing(partial(), now, {0, 0, 1440, 900}), 0);
        if (scene.windows().window(a)) {
            EXPECT_EQ(closeButton(a), s.a);
        }
        // When a window is off screen, the pixels at its old place belong to whatever lies there,
        // so its colour in the table is not looked at.
        if (const auto* w = scene.windows().window(b); w && scene.windows().isOnScreen(*w)) {
            EXPECT_EQ(closeButton(b), s.b);
        }
        if (const auto* w = scene.windows().window(b2); w && scene.windows().isOnScreen(*w)) {
            EXPECT_EQ(closeButton(b2), s.b2);
        }
    }
}

// The Dock grows with launched applications and minimised windows and shrinks when they go,
// so that every tile lies inside it, and what it once showed leaves no trace.
TEST_F(WindowRestoreScene, TheDockFollowsItsItems) {
    // The far corner is taken one pixel in because a frame's maximum edges lie just past its last
    // pixel: a tile from 10 with width 50 has maxX 60 but ends at pixel 59.
    auto allInside = [&] {
        const Rect dockFrame = frameOf(dock->dockWindow());
        for (const auto& item : dock->items())
            if (!dockFrame.contains(item.frame.origin) ||
                !dockFrame.contains({item.frame.maxX() - 1, item.frame.maxY() - 1}))
                return false;
        return true;
    };
    ASSERT_TRUE(allInside());
    // The width before any launch is the yardstick for both the growth and the exact return at the
    // end.
    const double startWidth = frameOf(dock->dockWindow()).width();
    std::vector<SimApp*> apps;
    std::vector<uint32_t> windows;
    for (int i = 0; i < 8; ++i) {
        auto& app = scene.launch("com.example.app" + std::to_string(i), "App " + std::to_string(i));
        apps.push_back(&app);
        sim::WindowSpec spec;
        spec.title = "Window " + std::to_string(i);
        spec.frame = {100.0 + 20 * i, 100.0 + 20 * i, 400, 300};
        spec.painter = solidPainter(0x20A040);
        windows.push_back(scene.openWindow(app, spec));
        scene.settle();
        EXPECT_TRUE(allInside()) << "after launching " << i;
        EXPECT_EQ(differing(partial(), full(), {0, 0, 1440, 900}), 0) << "after launching " << i;
    }
    for (uint32_t n : windows) {
        scene.windows().setMinimised(n, true);
        scene.settle();
        EXPECT_TRUE(allInside());
    }
    // The picture is compared once after all eight windows are minimised, so partial() replays the
    // damage of the whole series in one go.
    EXPECT_EQ(differing(partial(), full(), {0, 0, 1440, 900}), 0);
    // Eight applications and eight minimised windows add 16 tiles; at 40 or more each, the Dock
    // must grow by over 640.
    EXPECT_GT(frameOf(dock->dockWindow()).width(), startWidth + 16 * 40);
    EXPECT_TRUE(scene.writePng((std::filesystem::path(testing::TempDir()) / "dock-minimised.png").string()));
    // Quitting has to remove both the application's tile and that of its minimised window, or the
    // width would not return to its starting value.
    for (SimApp* app : apps)
        app->quit();
    scene.settle();
    EXPECT_TRUE(allInside());
    EXPECT_EQ(frameOf(dock->dockWindow()).width(), startWidth);
    // The Dock is narrower now, so this also checks that the strips it gave up at its ends were
    // reported and repainted.
    EXPECT_EQ(differing(partial(), full(), {0, 0, 1440, 900}), 0);
}

}  // namespace

namespace {

// The picture kept from damage reports alone equals a full repaint after every step of a
// sequence that scrolls, edits and selects in Finder, TextEdit and System Settings.
TEST_F(WindowRestoreScene, IncrementalRepaintsMatchAFullRepaintAfterScrollingAndEditing) {
    // The 60 files are named from "item 100" to "item 159"; numbers of equal length sort the same
    // way by text and by value.
    const std::filesystem::path folder = home.home().documents() / "Many";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 60; ++i)
        std::ofstream(folder / ("item " + std::to_string(100 + i) + ".txt")) << i;
    const std::filesystem::path note = home.home().documents() / "note.txt";
    {
        // The block closes the stream, so all 80 rows are on disk before TextEdit opens the file.
        std::ofstream out(note);
        for (int i = 0; i < 80; ++i)
            out << "row " << i << " of the note\n";
    }
    // Filled in by the steps that open each window and read by later ones through reference
    // captures, so the steps cannot be reordered freely.
    uint32_t browser = 0, document = 0;
    TextEdit* editor = nullptr;
    sim::SystemSettings* settings = nullptr;
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"Finder shows a long folder as a list",
         [&] {
             browser = finder->openFolder(folder);
             // The view is set straight on the browser's state, so contentChanged is called to
             // have the window redrawn.
             finder->browser(browser)->view = sim::FinderViewStyle::list;
             scene.windows().setFrame(browser, {80, 80, 560, 400});
             scene.windows().contentChanged(browser);
         }},
        {"the wheel scrolls its list",
         [&] {
             // The point lies inside the browser's frame, as the wheel acts at a place on the
             // screen. Negative lines scroll down: 4 down and then 2 back up leave the list
             // scrolled, which the check at the end relies on.
             scene.scrollLines({360, 300}, -4);
         }},
        {"and back up a little",
         [&] {
             scene.scrollLines({360, 300}, 2);
         }},
        {"an item is clicked",
         [&] {
             clickAt(browser, {240, 200});
         }},
        {"TextEdit opens a long note",
         [&] {
             editor = &scene.launch<TextEdit>();
             // A failed ASSERT only leaves this lambda; `document` then stays 0 and the remaining
             // steps still run.
             ASSERT_TRUE(editor->openDocument(note.string()));
             scene.settle();
             document = scene.windows().windowsOf(editor->pid()).at(0);
             scene.windows().setFrame(document, {500, 120, 520, 420});
         }},
        {"a click places the caret",
         [&] {
             clickAt(document, {120, 100});
         }},
        {"typing", [&] { scene.type("abc"); }},
        {"Shift+Down selects", [&] { scene.press(KeyCode::down, EventFlag::shift); }},
        {"the wheel scrolls the note",
         [&] {
             scene.scrollLines({760, 330}, -6);
         }},
        {"Command+Down moves to the end", [&] { scene.press(KeyCode::down, EventFlag::command); }},
        {"System Settings in a short window",
         [&] {
             settings = &scene.launch<sim::SystemSettings>();
             settings->showPane(sim::SystemSettings::Pane::desktopAndDock);
             // At 240 high the window is too short for its pane, which leaves something for the
             // wheel to scroll in the next step.
             scene.windows().setFrame(settings->window(), {300, 520, 715, 240});
         }},
        {"the wheel scrolls its pane",
         [&] {
             scene.scrollLines({700, 660}, -3);
         }},
        {"Finder comes forward again",
         [&] {
             // This hits the title bar at (380, 94), which neither the note's window, starting at
             // x 500, nor System Settings, starting at y 520, covers.
             clickAt(browser, {300, 14});
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        scene.settle();
        // Comparing after each step keeps a later repaint of the same area from hiding damage that
        // was missed earlier.
        EXPECT_EQ(differing(partial(), full(), {0, 0, 1440, 900}), 0);
    }
    // Proves that the wheel steps really scrolled; if they had done nothing, the two pictures
    // would match without testing any scrolling.
    EXPECT_GT(finder->scrollOffset(browser), 0);
    EXPECT_GT(settings->scrollOffset(), 0);
}

}  // namespace
