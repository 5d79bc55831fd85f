#include <filesystem>

#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Window.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

class StatusMenuPictureTest : public test::AppScene {
  protected:
    // The open menu's window: the visible window at pop-up menu level.
    static mac::Window* menuWindow() {
        for (const auto& w : mac::AppWindows::all())
            if (w->isVisible() && w->level() == mac::WindowLevel::popUpMenu)
                return w.get();
        return nullptr;
    }

    // Lays `part` over `canvas` with its top left at (x, y) in pixels.
    static void paste(mac::Bitmap& canvas, const mac::Bitmap& part, int x, int y) {
        for (int row = 0; row < part.height(); ++row) {
            for (int col = 0; col < part.width(); ++col) {
                int cx = x + col, cy = y + row;
                if (cx < 0 || cy < 0 || cx >= canvas.width() || cy >= canvas.height())
                    continue;
                uint32_t src = part.data()[row * part.width() + col];
                uint32_t& dst = canvas.data()[cy * canvas.width() + cx];
                uint32_t alpha = src >> 24;
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
                    out |= ((s + d * (255 - alpha) / 255) & 0xff) << shift;
                }
                dst = out;
            }
        }
    }
};

TEST_F(StatusMenuPictureTest, TheOpenMenuHangsBelowTheItemInLightAndDark) {
    auto& app = launch();
    const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "app";
    std::filesystem::create_directories(out);
    struct Case {
        mac::Appearance appearance;
        const char* file;
        bool darkBackground;
    } cases[] = {{mac::Appearance::aqua, "status-menu-light.png", false},
                 {mac::Appearance::darkAqua, "status-menu-dark.png", true}};
    for (const auto& c : cases) {
        mac::AppearanceCenter::setSystem(c.appearance);
        mac::Menu* menu = openStatusMenu();
        ASSERT_NE(menu, nullptr);
        mac::Window* window = menuWindow();
        ASSERT_NE(window, nullptr);
        mac::Window& item = app.statusItem.item().window();
        EXPECT_EQ(window->frame().maxY(), item.frame().minY()) << "the menu hangs from the item";
        EXPECT_GT(window->frame().height(), 300) << "every entry has its row";

        // The menu bar strip with the item, and the menu below it, as on screen.
        const double scale = 2;
        mac::Rect area{window->frame().minX() - 40, window->frame().minY() - 20, window->frame().width() + 80,
                       item.frame().maxY() - window->frame().minY() + 20};
        mac::Bitmap canvas(int(area.width() * scale), int(area.height() * scale));
        const mac::RGBA bar =
            c.darkBackground ? mac::RGBA{0.12, 0.12, 0.14, 1} : mac::RGBA{0.86, 0.88, 0.92, 1};
        const mac::RGBA desk =
            c.darkBackground ? mac::RGBA{0.2, 0.25, 0.35, 1} : mac::RGBA{0.55, 0.7, 0.85, 1};
        for (int y = 0; y < canvas.height(); ++y) {
            const mac::RGBA& v = y < mac::StatusBar::thickness * scale ? bar : desk;
            for (int x = 0; x < canvas.width(); ++x)
                canvas.data()[y * canvas.width() + x] =
                    0xff000000u | uint32_t(v.r * 255) << 16 | uint32_t(v.g * 255) << 8 | uint32_t(v.b * 255);
        }
        auto topLeft = [&](const mac::Rect& f) {
            return std::pair{int((f.minX() - area.minX()) * scale), int((area.maxY() - f.maxY()) * scale)};
        };
        mac::Bitmap itemPicture = mac::renderWindow(item, scale);
        mac::Bitmap menuPicture = mac::renderWindow(*window, scale);
        auto [ix, iy] = topLeft(item.frame());
        auto [mx, my] = topLeft(window->frame());
        paste(canvas, itemPicture, ix, iy);
        paste(canvas, menuPicture, mx, my);
        EXPECT_TRUE(canvas.writePNG((out / c.file).string()));

        // The menu's own background follows the appearance.
        mac::RGBA middle = menuPicture.pixel(menuPicture.width() - 8, menuPicture.height() / 2);
        EXPECT_EQ(middle.r < 0.5, c.darkBackground) << c.file;
        menu->cancelTracking();
        EXPECT_EQ(menuWindow(), nullptr) << "closing the menu takes its window away";
    }
}

}  // namespace
}  // namespace cv
