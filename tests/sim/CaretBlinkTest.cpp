// The insertion point blinks on the live screen only: every painter of a caret asks the blink,
// the live screen hears where to redraw at each change of phase, and pictures stay steady.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Image.h"
#include "platform/KeyCodes.h"
#include "platform/Workspace.h"
#include "platform/sim/CaretBlink.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

// Every screen drawn as the live screen draws it (carets following the blink), or as a picture.
Image caretBlinkLive(sim::Desktop& desktop) {
    const Rect box = sim::DesktopRenderer::desktopBounds(desktop);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(box.width()), int(box.height()));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
    cairo_paint(cr);
    desktop.caretBlink().beginLivePaint();
    sim::DesktopRenderer::drawDesktop(cr, desktop);
    desktop.caretBlink().endLivePaint();
    cairo_destroy(cr);
    Image image = sim::DesktopRenderer::imageFrom(surface);
    cairo_surface_destroy(surface);
    return image;
}

Image caretBlinkPicture(sim::Desktop& desktop) {
    cairo_surface_t* surface = sim::DesktopRenderer::renderDesktop(desktop, 1);
    Image image = sim::DesktopRenderer::imageFrom(surface);
    cairo_surface_destroy(surface);
    return image;
}

// The pixels where two pictures of the same size differ, as a bounding box (empty when none).
Rect caretBlinkDifference(const Image& a, const Image& b) {
    int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? Rect{} : Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

bool caretBlinkInside(const Rect& inner, const std::vector<Rect>& areas) {
    for (const Rect& a : areas)
        if (inner.minX() >= a.minX() && inner.maxX() <= a.maxX() && inner.minY() >= a.minY() &&
            inner.maxY() <= a.maxY())
            return true;
    return false;
}

class CaretBlinkTest : public ::testing::Test {
  protected:
    CaretBlinkTest() { scene.addScreen(1440, 900, 1); }
    ~CaretBlinkTest() override {
        scene.desktop().caretBlink().stop();
        for (const auto& window : AppWindows::all())
            window->close();
    }
    // A toolkit window in front with `view` as where typing goes, its caret collapsed.
    void focusToolkitView(const std::shared_ptr<View>& view) {
        window = std::make_shared<Window>(Rect{300, 300, 400, 200}, StyleMask::titled);
        auto root = make<View>();
        window->setContentView(root);
        root->addSubview(view);
        window->makeKeyAndOrderFront();
        scene.click({500, 900 - 300 - 100});
        window->makeFirstResponder(view.get());
        scene.press(KeyCode::right);
    }

    sim::Scene scene;
    sim::TemporaryHome home;
    std::shared_ptr<Window> window;
};

TEST_F(CaretBlinkTest, OnlyTheLiveScreenBlinksAndItHearsWhereToRedraw) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"TextEdit's document",
         [&] {
             const auto file = home.home().documents() / "note.txt";
             std::ofstream(file) << "A note\nwith two lines";
             ASSERT_TRUE(Workspace::openFiles({file.string()}));
             scene.settle();
         }},
        {"a toolkit text field",
         [&] {
             auto field = TextField::field("draft");
             field->setFrame({20, 100, 200, 22});
             focusToolkitView(field);
         }},
        {"a toolkit text view",
         [&] {
             auto view = make<TextView>(Rect{20, 20, 300, 120});
             view->setString("first\nsecond");
             focusToolkitView(view);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Desktop& desktop = scene.desktop();
        c.setUp();
        sim::CaretBlink& blink = desktop.caretBlink();

        // Not blinking (virtual time, no live screen): the caret is steady everywhere.
        const Image steady = caretBlinkLive(desktop);
        EXPECT_TRUE(caretBlinkDifference(steady, caretBlinkPicture(desktop)).isEmpty());

        std::vector<Rect> heard;
        blink.start([&](const Rect& area) { heard.push_back(area); });
        const Image shown = caretBlinkLive(desktop);
        EXPECT_TRUE(caretBlinkDifference(shown, steady).isEmpty());
        blink.toggle();
        ASSERT_FALSE(heard.empty());
        const Image hidden = caretBlinkLive(desktop);
        const Rect gone = caretBlinkDifference(shown, hidden);
        // The caret went, and only where the live screen was told to redraw.
        EXPECT_FALSE(gone.isEmpty());
        EXPECT_LE(gone.width(), 3);
        EXPECT_TRUE(caretBlinkInside(gone, heard)) << gone.minX() << "," << gone.minY();
        // Pictures taken meanwhile show it.
        EXPECT_TRUE(caretBlinkDifference(caretBlinkPicture(desktop), shown).isEmpty());
        blink.toggle();
        EXPECT_TRUE(caretBlinkDifference(caretBlinkLive(desktop), shown).isEmpty());

        // The run loop's clock drives it.
        EXPECT_TRUE(blink.phaseShown());
        scene.wait(sim::CaretBlink::halfPeriod + 0.1);
        EXPECT_FALSE(blink.phaseShown());
        (void)caretBlinkLive(desktop);
        // A caret that moves shows at once.
        scene.type("x");
        EXPECT_TRUE(caretBlinkDifference(caretBlinkLive(desktop), caretBlinkPicture(desktop)).isEmpty());
        EXPECT_TRUE(blink.phaseShown());
        // Shift+Left selects what was typed: the picture shows it for review.
        scene.press(KeyCode::left, EventFlag::shift);
        std::string file = std::string("caret-") + c.name + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        EXPECT_TRUE(scene.writePng((std::filesystem::path(testing::TempDir()) / file).string()));
        blink.stop();
        for (const auto& w : AppWindows::all())
            w->close();
    }
}

// The toolkit's insertion point stands out from the field behind it in the light and the dark
// appearance alike, and the pictures of it and of a selection are written for review.
TEST_F(CaretBlinkTest, ToolkitCaretsStandOutInLightAndDark) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<View>()> make;
    };
    const Case cases[] = {
        {"field",
         [] {
             auto field = TextField::field("draft");
             field->setFrame({20, 100, 200, 22});
             return std::shared_ptr<View>(field);
         }},
        {"view",
         [] {
             auto view = make<TextView>(Rect{20, 20, 300, 120});
             view->setString("first\nsecond");
             return std::shared_ptr<View>(view);
         }},
    };
    for (Appearance appearance : {Appearance::aqua, Appearance::darkAqua})
        for (const Case& c : cases) {
            const std::string name = std::string("toolkit-caret-") + c.name +
                                     (appearance == Appearance::darkAqua ? "-dark" : "-light");
            SCOPED_TRACE(name);
            AppearanceCenter::setSystem(appearance);
            sim::Desktop& desktop = scene.desktop();
            focusToolkitView(c.make());
            scene.type("ab");
            sim::CaretBlink& blink = desktop.caretBlink();
            blink.start([](const Rect&) {});
            const Image shown = caretBlinkLive(desktop);
            blink.toggle();
            const Image hidden = caretBlinkLive(desktop);
            const Rect caret = caretBlinkDifference(shown, hidden);
            ASSERT_FALSE(caret.isEmpty());
            const int x = int(caret.midX()), y = int(caret.midY());
            auto light = [](Image::Pixel p) { return (p.r * 299 + p.g * 587 + p.b * 114) / 1000; };
            EXPECT_GT(std::abs(light(shown.pixel(x, y)) - light(hidden.pixel(x, y))), 100)
                << "the caret against what is behind it";
            blink.stop();
            const auto out = std::filesystem::path(testing::TempDir());
            EXPECT_TRUE(scene.writePng((out / (name + ".png")).string()));
            scene.press(KeyCode::left, EventFlag::shift);
            EXPECT_TRUE(scene.writePng((out / (name + "-selection.png")).string()));
            for (const auto& w : AppWindows::all())
                w->close();
        }
    AppearanceCenter::setSystem(Appearance::aqua);
}

}  // namespace
}  // namespace mac
