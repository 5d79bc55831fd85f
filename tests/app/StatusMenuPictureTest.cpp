#include <cmath>
#include <filesystem>

#include "platform/WindowList.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Bitmap.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

class StatusMenuPictureTest : public test::AppScene {};

// The simulated screen with Corvalen's status item and its menu open, as a person would see it.
TEST_F(StatusMenuPictureTest, TheOpenMenuHangsBelowTheItemInLightAndDark) {
    auto& app = launch();
    const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "app";
    std::filesystem::create_directories(out);
    const double scale = 2;
    struct Case {
        mac::Appearance appearance;
        const char* file;
        bool dark;
    } cases[] = {{mac::Appearance::aqua, "status-menu-light.png", false},
                 {mac::Appearance::darkAqua, "status-menu-dark.png", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        mac::AppearanceCenter::setSystem(c.appearance);
        mac::Menu* menu = openStatusMenu();
        ASSERT_NE(menu, nullptr);
        const mac::sim::SimWindow* bar =
            scene->windows().window(app.statusItem.item().window().windowNumber());
        ASSERT_NE(bar, nullptr);
        std::optional<mac::Rect> menuBounds;
        for (const auto& info : mac::copyWindowList(mac::WindowListOption::onScreenOnly))
            if (info.ownerPid == getpid() && info.layer == mac::WindowLayer::popUpMenu)
                menuBounds = info.bounds;
        ASSERT_TRUE(menuBounds);
        EXPECT_EQ(menuBounds->minY(), bar->frame.maxY()) << "the menu hangs from the item";
        EXPECT_GT(menuBounds->height(), 300) << "every entry has its row";

        const std::string path = (out / c.file).string();
        ASSERT_TRUE(scene->writePng(path, scale));
        auto picture = mac::Bitmap::readPNG(path);
        ASSERT_TRUE(picture);
        // Right of the titles, in the middle of the menu: its own background, which follows
        // the appearance.
        mac::RGBA inside =
            picture->pixel(int((menuBounds->maxX() - 8) * scale), int(menuBounds->midY() * scale));
        EXPECT_EQ(inside.r < 0.5, c.dark);
        // The menu bar follows the system's mode, so the item's template image stays visible.
        mac::RGBA barPixel =
            picture->pixel(int((bar->frame.minX() - 40) * scale), int(bar->frame.midY() * scale));
        EXPECT_EQ(barPixel.r < 0.5, c.dark);
        // The item is highlighted while its menu is open, and only then.
        const int edgeX = int((bar->frame.minX() + 2) * scale), edgeY = int(bar->frame.midY() * scale);
        mac::RGBA open = picture->pixel(edgeX, edgeY);
        menu->cancelTracking();
        ASSERT_TRUE(scene->writePng(path, scale));
        mac::RGBA closed = mac::Bitmap::readPNG(path)->pixel(edgeX, edgeY);
        EXPECT_GT(std::abs(open.r - closed.r), 0.05);
        EXPECT_NEAR(closed.r, barPixel.r, 0.05);
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

// The update entry is set in semibold: the menu is measured with it and shows it whole.
TEST_F(StatusMenuPictureTest, TheMenuIsWideEnoughForTheUpdateEntry) {
    auto& app = launch();
    app.updateBadge.show("12.10.3");
    mac::mainLoop().drain();
    mac::Menu* menu = openStatusMenu();
    ASSERT_NE(menu, nullptr);
    std::optional<mac::Rect> menuBounds;
    for (const auto& info : mac::copyWindowList(mac::WindowListOption::onScreenOnly))
        if (info.ownerPid == getpid() && info.layer == mac::WindowLayer::popUpMenu)
            menuBounds = info.bounds;
    ASSERT_TRUE(menuBounds);
    mac::TextAttributes bold{mac::Font::system(mac::Font::systemFontSize(), mac::FontWeight::semibold),
                             std::nullopt, std::nullopt, false};
    const double title = mac::AttributedString("Update Available – Corvalen 12.10.3", bold).size().width;
    EXPECT_GT(menuBounds->width(), title + 40);
    menu->cancelTracking();
}

}  // namespace
}  // namespace cv
