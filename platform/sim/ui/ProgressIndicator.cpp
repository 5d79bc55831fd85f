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
    // A faint track, so the accent of the fill stands out from it 3:1.
    context.setFillColor(Color::lightDark({0, 0, 0, 0.03}, {1, 1, 1, 0.05}));
    context.fillRoundedRect(bar, 3);
    context.setFillColor(Color::controlAccent());
    if (indeterminate_) {
        // No amount to show: slanted stripes of the accent over the whole track, as the moving
        // bar of a busy indicator looks at any one moment. Never a partly filled bar, which
        // would read as progress made.
        context.saveState();
        context.clip(Path::roundedRect(bar, 3, 3));
        Path stripes;
        for (double x = -bar.height(); x < bar.width(); x += 12) {
            stripes.moveTo({x, bar.minY()});
            stripes.lineTo({x + 6, bar.minY()});
            stripes.lineTo({x + 6 + bar.height(), bar.maxY()});
            stripes.lineTo({x + bar.height(), bar.maxY()});
            stripes.close();
        }
        context.fillPath(stripes);
        context.restoreState();
        return;
    }
    double t = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    context.fillRoundedRect({0, bar.minY(), bar.width() * t, 6}, 3);
}

std::string ProgressIndicator::accessibilityValue() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value_);
    return buffer;
}

}  // namespace mac
