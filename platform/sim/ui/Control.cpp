#include "platform/ui/Control.h"

namespace mac {

Control::Control(Rect frame) : View(frame) {
    // Controls keep their own size in stacks; plain views take the free space.
    setHuggingPriority(750, LayoutAxis::horizontal);
    setHuggingPriority(750, LayoutAxis::vertical);
}

void Control::sendAction() {
    if (!enabled_ || !action_)
        return;
    // A copy: the action may replace itself or drop the control.
    auto action = action_;
    auto keep = weak_from_this().lock();
    action(*this);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void Control::setControlSize(ControlSize size) {
    controlSize_ = size;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::setFont(const Font& font) {
    font_ = font;
    setNeedsLayout();
    setNeedsDisplay();
}

bool Control::isAccessibilityElement() const {
    return true;
}

double Control::fontSizeFor(ControlSize size) {
    switch (size) {
        case ControlSize::small:
            return 11;
        case ControlSize::mini:
            return 9;
        default:
            return 13;
    }
}

}  // namespace mac
