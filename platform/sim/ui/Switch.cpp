/*
 * An on/off control drawn as a rounded track with a round knob at one end. A press only arms it,
 * and the release flips it if the pointer is still inside. Mouse and accessibility presses both
 * end in performClick, which flips the state and sends the action, while setOn changes the state
 * silently.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/GraphicsContext.h"

namespace mac {

Switch::Switch(Rect frame) : Control(frame) {}

std::shared_ptr<Switch> Switch::make(Action action) {
    auto s = std::make_shared<Switch>();
    s->setAction(std::move(action));
    s->setFrameSize(s->intrinsicContentSize());
    return s;
}

void Switch::setOn(bool on) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::performClick() {
    if (!isEnabled())
        return;
    setOn(!on_);
    sendAction();
}

Size Switch::intrinsicContentSize() const {
    switch (controlSize()) {
        case ControlSize::small:
            return {32, 18};
        case ControlSize::mini:
            return {26, 15};
        default:
            return {38, 22};
    }
}

void Switch::draw(GraphicsContext& context, const Rect& dirty) {
    Size s = intrinsicContentSize();
    Rect b = bounds();
    // The track keeps its intrinsic size and is centred, so a larger frame adds empty space around
    // it but does not stretch it.
    Rect track{(b.width() - s.width) / 2, (b.height() - s.height) / 2, s.width, s.height};
    track = insetRect(track, 1, 1);
    double r = track.height() / 2;
    if (!isEnabled())
        context.setAlpha(0.5);
    context.setFillColor(on_ ? Color::controlAccent() : Color::lightDark({0, 0, 0, 0.09}, {1, 1, 1, 0.14}));
    context.fillRoundedRect(track, r);
    context.setStrokeColor(Color::lightDark({0, 0, 0, 0.12}, {1, 1, 1, 0.08}));
    context.setLineWidth(1);
    context.strokeRoundedRect(track, r);
    // At the default 38 by 22 the inset track is 36 by 20 and the knob 18, which leaves one point
    // around it. In a frame of that size its x is 2 when off and 18 when on.
    double knob = track.height() - 2;
    double x = on_ ? track.maxX() - 1 - knob : track.minX() + 1;
    Rect knobRect{x, track.minY() + 1, knob, knob};
    context.setFillColor(Color::lightDark({1, 1, 1, 1}, {0.87, 0.87, 0.87, 1}));
    context.fillOval(knobRect);
    context.setStrokeColor(Color(0, 0, 0, 0.15));
    context.strokePath(Path::oval(knobRect));
}

void Switch::mouseDown(const MouseEvent& e) {
    // A press on a disabled switch leaves this false, so the release that follows is ignored.
    tracking_ = isEnabled();
}

void Switch::mouseUp(const MouseEvent& e) {
    if (!tracking_)
        return;
    tracking_ = false;
    // Releasing outside the bounds cancels the press without a change.
    if (bounds().contains(convertFrom(e.locationInWindow, nullptr)))
        performClick();
}

std::string Switch::accessibilityRole() const {
    return Role::checkBox;
}

std::string Switch::accessibilityValue() const {
    return on_ ? "1" : "0";
}

bool Switch::accessibilityPerformPress() {
    // performClick would ignore a disabled switch silently, so the check is made here to report
    // the failure to the caller.
    if (!isEnabled())
        return false;
    performClick();
    return true;
}

}  // namespace mac
