/*
 * Paints the whole track first and then the filled share over it from the left, so the second fill
 * covers the grey.
 */
#include "main/settings/UsageBar.h"

#include "platform/ui/GraphicsContext.h"

namespace cv {

void UsageBar::draw(mac::GraphicsContext& context, const mac::Rect&) {
    const mac::Rect b = bounds();
    context.setFillColor(mac::Color::separator());
    context.fillRoundedRect(b, 2);
    context.setFillColor(mac::Color::controlAccent());
    context.fillRoundedRect({b.minX(), b.minY(), b.width() * fraction_, b.height()}, 2);
}

}  // namespace cv
