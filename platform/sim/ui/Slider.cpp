/*
 * Converts a value between two limits to a knob position and back: drawing turns the value into an
 * x, and pressing or dragging turns the mouse's x into a value. Both directions work out the knob
 * size and end margins for themselves, so they must change together or the knob leaves the
 * pointer. Tracking stores through setDoubleValue, so mouse input is clamped and snapped like a
 * value set in code, but only tracking sends the action.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/GraphicsContext.h"

namespace mac {

Slider::Slider(Rect frame) : Control(frame) {
    setHuggingPriority(250, LayoutAxis::horizontal);
}

std::shared_ptr<Slider> Slider::make(double value, double minValue, double maxValue, Action action) {
    auto s = std::make_shared<Slider>();
    // The limits go in before the value, because setDoubleValue clamps against them.
    s->min_ = minValue;
    s->max_ = maxValue;
    s->setDoubleValue(value);
    s->setAction(std::move(action));
    s->setFrameSize(s->intrinsicContentSize());
    return s;
}

void Slider::setDoubleValue(double v) {
    // std::clamp needs its lower bound first, so the limits are sorted here in case they were
    // given in reverse.
    v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (ticksOnly_ && ticks_ > 1) {
        // With limits 0 and 10 and 5 ticks the step is 2.5, so 6 becomes round(2.4) * 2.5 = 5.
        double step = (max_ - min_) / (ticks_ - 1);
        v = min_ + std::round((v - min_) / step) * step;
    }
    value_ = v;
    setNeedsDisplay();
}

Size Slider::intrinsicContentSize() const {
    return {96, controlSize() == ControlSize::small ? 15.0 : 21.0};
}

void Slider::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = bounds();
    double knob = b.height() > 18 ? 18 : 13;
    double left = knob / 2, right = b.width() - knob / 2;
    double t = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    double x = left + t * (right - left);
    Rect track{left, b.midY() - 2, right - left, 4};
    context.setFillColor(Color::lightDark({0, 0, 0, 0.12}, {1, 1, 1, 0.15}));
    context.fillRoundedRect(track, 2);
    context.setFillColor(Color::controlAccent());
    context.fillRoundedRect({left, track.minY(), x - left, 4}, 2);
    context.setFillColor(Color::lightDark({1, 1, 1, 1}, {0.85, 0.85, 0.85, 1}));
    Rect k{x - knob / 2, b.midY() - knob / 2, knob, knob};
    context.fillOval(k);
    context.setStrokeColor(Color(0, 0, 0, 0.2));
    context.strokePath(Path::oval(k));
}

void Slider::track(const MouseEvent& e) {
    if (!isEnabled())
        return;
    Point p = convertFrom(e.locationInWindow, nullptr);
    double knob = bounds().height() > 18 ? 18 : 13;
    double left = knob / 2, right = bounds().width() - knob / 2;
    // At 96 by 21 points the knob is 18 wide and its centre runs from 9 to 87, so a press at x 48
    // gives 0.5.
    double t = right > left ? std::clamp((p.x - left) / (right - left), 0.0, 1.0) : 0;
    setDoubleValue(min_ + t * (max_ - min_));
    sendAction();
}

void Slider::mouseDown(const MouseEvent& e) {
    track(e);
}

void Slider::mouseDragged(const MouseEvent& e) {
    track(e);
}

std::string Slider::accessibilityValue() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value_);
    return buffer;
}

}  // namespace mac
