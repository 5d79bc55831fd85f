/*
 * Draws a red disc with a cross and reports a click through onClick, either when the mouse is let
 * go over the view or on an accessibility press.
 */
#include "main/switcher/SwitcherCloseDot.h"

#include "platform/ui/GraphicsContext.h"

namespace cv {

SwitcherCloseDot::SwitcherCloseDot(mac::Rect frame) : View(frame) {
    setAccessibilityElement(true);
    setAccessibilityRole(mac::Role::button);
    setToolTip("Close this window");
}

void SwitcherCloseDot::draw(mac::GraphicsContext& context, const mac::Rect&) {
    const mac::Rect b = bounds();
    // The inset leaves room for the white rim, which is 1.5 wide and centred on the path, so it
    // reaches 0.75 past the circle and stays within the bounds.
    const mac::Rect circle{b.minX() + 1.5, b.minY() + 1.5, b.width() - 3, b.height() - 3};
    context.setFillColor(mac::Color(1.0, 0.373, 0.341, 1.0));
    context.fillOval(circle);
    context.setStrokeColor(mac::Color::white(1.0, 0.85));
    context.setLineWidth(1.5);
    context.strokePath(mac::Path::oval(circle));
    const double x = b.midX(), y = b.midY(), d = 4.2;
    context.setStrokeColor(mac::Color(0.35, 0.05, 0.04, 1.0));
    context.setLineWidth(2);
    context.setLineCap(mac::LineCap::round);
    context.strokeLine({x - d, y - d}, {x + d, y + d});
    context.strokeLine({x - d, y + d}, {x + d, y - d});
}

void SwitcherCloseDot::mouseDown(const mac::MouseEvent&) {
    if (trace)
        trace("✕ pressed");
}

// The location is in window coordinates and must be converted before it is tested against the
// bounds.
void SwitcherCloseDot::mouseUp(const mac::MouseEvent& e) {
    const mac::Point p = convertFrom(e.locationInWindow, nullptr);
    if (bounds().contains(p) && onClick)
        onClick();
}

bool SwitcherCloseDot::accessibilityPerformPress() {
    if (onClick)
        onClick();
    // Answers true even when no onClick is set.
    return true;
}

}  // namespace cv
