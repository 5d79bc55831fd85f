#include "platform/ui/ProgressIndicator.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/GraphicsContext.h"

namespace mac {

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {}

void ProgressIndicator::setDoubleValue(double v) {
    value_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    setNeedsDisplay();
}

void ProgressIndicator::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = bounds();
    Rect bar{0, b.midY() - 3, b.width(), 6};
    context.setFillColor(Color::lightDark({0, 0, 0, 0.1}, {1, 1, 1, 0.15}));
    context.fillRoundedRect(bar, 3);
    double t = indeterminate_ ? 0.3 : (max_ > min_ ? (value_ - min_) / (max_ - min_) : 0);
    context.setFillColor(Color::controlAccent());
    context.fillRoundedRect({0, bar.minY(), bar.width() * t, 6}, 3);
}

std::string ProgressIndicator::accessibilityValue() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value_);
    return buffer;
}

}  // namespace mac
