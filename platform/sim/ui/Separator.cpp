/*
 * Draws a line one point thick, centred in its frame and running along the longer side; a square
 * frame counts as horizontal. The intrinsic size is 1 across the line and -1 along it.
 */
#include "platform/ui/Separator.h"

#include "platform/ui/GraphicsContext.h"

namespace mac {

Separator::Separator(Rect frame) : View(frame) {
    setHuggingPriority(250, LayoutAxis::horizontal);
}

Size Separator::intrinsicContentSize() const {
    return frame().height() > frame().width() ? Size{1, -1} : Size{-1, 1};
}

void Separator::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = bounds();
    context.setFillColor(Color::separator());
    if (b.height() > b.width())
        context.fillRect({b.midX() - 0.5, b.minY(), 1, b.height()});
    else
        context.fillRect({b.minX(), b.midY() - 0.5, b.width(), 1});
}

}  // namespace mac
