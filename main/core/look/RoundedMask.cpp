/*
 * Draws a small rounded square whose corners stay fixed while its middle is repeated to fill a
 * larger size.
 */
#include "main/core/look/RoundedMask.h"

#include "platform/ui/GraphicsContext.h"

namespace cv {

mac::Picture roundedMask(double radius) {
    // Two corners and one point between them: radius 10 gives a side of 21, and insets of 10 leave
    // a middle of 1.
    const double side = 2 * radius + 1;
    mac::Picture mask =
        mac::Picture::drawn({side, side}, [radius](mac::GraphicsContext& context, mac::Rect r) {
            context.setFillColor(mac::Color::black());
            context.fillRoundedRect(r, radius);
        });
    return mask.resizable({radius, radius, radius, radius}, mac::Picture::ResizingMode::tile);
}

}  // namespace cv
