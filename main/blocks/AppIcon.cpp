/*
 * Asks the workspace for the icon first and otherwise returns a picture with a drawing callback.
 * The callback holds `size` by value, so it can run after this function has returned, and the
 * tile's measures are fractions of it.
 */
#include "main/blocks/AppIcon.h"

#include <cmath>

#include "main/core/look/BrandFont.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

namespace cv::AppIcon {

mac::Picture picture(double size) {
    if (auto image = mac::Workspace::icon(mac::Bundle::main().bundlePath().string(),
                                          static_cast<int>(std::ceil(size * 2))))
        return mac::Picture(*image, mac::Size{size, size});
    return mac::Picture::drawn({size, size}, [size](mac::GraphicsContext& g, mac::Rect r) {
        g.setFillColor(BrandFont::corvalenBlue());
        // At size 100 the tile is inset 6 on each side and its corner radius is 22.
        const double inset = size * 0.06;
        g.fillRoundedRect({r.minX() + inset, r.minY() + inset, r.width() - 2 * inset, r.height() - 2 * inset},
                          size * 0.22);
        mac::AttributedString initial(
            "C", {.font = BrandFont::title(size * 0.55), .color = mac::Color::whiteColor()});
        mac::Size text = initial.size();
        g.drawText(initial, {{r.midX() - text.width / 2, r.midY() - text.height / 2}, text});
    });
}

}  // namespace cv::AppIcon
