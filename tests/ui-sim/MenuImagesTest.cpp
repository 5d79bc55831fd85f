// Menu rows with images, as the simulated toolkit draws them: the images have a column of their
// own, inside the rows' highlight and before the titles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/RunLoop.h"
#include "platform/sim/ui/MenuWindow.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Rendering.h"

namespace mac {
namespace {

// A 16-point square of solid red, as a document icon stands in a menu.
Picture redSquare() {
    Bitmap pixels(32, 32);
    std::fill(pixels.data(), pixels.data() + 32 * 32, 0xFFFF0000u);
    return Picture(pixels, Size{16, 16});
}

bool isRed(const RGBA& p) {
    return p.a > 0.5 && p.r > 0.8 && p.g < 0.2 && p.b < 0.2;
}

// The leftmost and rightmost pixel columns of one row (between `top` and `bottom` pixel rows)
// that `accept` takes, or (-1, -1).
template <class Accept>
std::pair<int, int> columnsOf(const Bitmap& picture, int top, int bottom, Accept accept) {
    int first = -1, last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (accept(picture.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(MenuImages, ImagesHaveAColumnOfTheirOwnBeforeTheTitlesInsideTheHighlight) {
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    for (Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        AppearanceCenter::setSystem(appearance);
        auto menu = std::make_shared<Menu>("New");
        menu->addItem("Text Document").setImage(redSquare());
        menu->addItem("Folder");
        sim::MenuWindow open(*menu, {100, 600}, {});
        const Bitmap picture = renderWindow(open.window(), 2);
        ASSERT_FALSE(picture.empty());
        // Rows start 5 points down, one row high each.
        const int rowHeight = int(2 * sim::MenuWindow::rowHeight);
        const int firstRow = 2 * 5, secondRow = firstRow + rowHeight;
        const auto [imageLeft, imageRight] = columnsOf(picture, firstRow, secondRow, isRed);
        ASSERT_GE(imageLeft, 0);
        // Inside the highlight, which is inset 5 points from the menu's edges.
        EXPECT_GE(imageLeft, 2 * 5);
        // The title of the row without an image starts after the image column too.
        const RGBA background = picture.pixel(picture.width() - 4, secondRow + rowHeight / 2);
        const auto [textLeft, textRight] =
            columnsOf(picture, secondRow, secondRow + rowHeight, [&](const RGBA& p) {
                return std::abs(p.r - background.r) + std::abs(p.g - background.g) +
                           std::abs(p.b - background.b) >
                       0.3;
            });
        ASSERT_GE(textLeft, 0);
        EXPECT_GT(textLeft, imageRight + 2) << "titles line up after the image column";
        const auto out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(picture.writePNG((out / (std::string("menu-images-") +
                                             (appearance == Appearance::aqua ? "light" : "dark") + ".png"))
                                         .string()));
    }
    AppearanceCenter::setSystem(Appearance::aqua);
}

}  // namespace
}  // namespace mac
