/*
 * Draws the CPU meter tile in three layers: a dark rounded square, the recent history as an area
 * graph clipped to it, and the two lines of text on top. New readings only replace the stored list
 * and ask for a redraw; everything else is worked out in draw() from the current bounds, so the
 * tile scales to whatever size it is given.
 */
#include "main/taskmanager/CPUTileView.h"

#include <algorithm>
#include <cmath>

#include "main/taskmanager/GraphView.h"
#include "main/taskmanager/PerformanceSampler.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

namespace cv {

void CPUTileView::setReadings(std::vector<double> readings) {
    readings_ = std::move(readings);
    setNeedsDisplay();
}

std::string CPUTileView::percentText(const std::vector<double>& readings) {
    // No readings, or a last one that is NaN or infinite, counts as 0, because rounding such a
    // value into an integer has no defined result.
    const double last = readings.empty() || !std::isfinite(readings.back()) ? 0 : readings.back();
    return std::to_string(static_cast<long long>(std::round(last))) + "%";
}

void CPUTileView::draw(mac::GraphicsContext& g, const mac::Rect&) {
    const mac::Rect b = bounds();
    const mac::Rect inner{b.minX() + b.width() * 0.05, b.minY() + b.height() * 0.05, b.width() * 0.9,
                          b.height() * 0.9};
    const double h = inner.height();
    const double radius = inner.width() * 0.17;
    const mac::Path tile = mac::Path::roundedRect(inner, radius, radius);
    g.setFillColor(mac::Color(0.12, 0.125, 0.14, 1));
    g.fillPath(tile);

    g.saveState();
    g.clip(tile);
    const size_t limit = PerformanceSampler::historyLength;
    // Keeps the newest readings only. The size is compared before subtracting because the
    // difference is unsigned and would wrap for a short history.
    const size_t first = readings_.size() > limit ? readings_.size() - limit : 0;
    // Percentages become fractions from 0 to 1: 45 gives 0.45, 130 is cut to 1, and a negative or
    // NaN reading fails the test and gives 0.
    std::vector<double> fractions;
    for (size_t i = first; i < readings_.size(); ++i)
        fractions.push_back(readings_[i] > 0 ? std::min(readings_[i], 100.0) / 100 : 0);
    // The graph lives in a band from 6 % to 36 % of the inner height, below the text.
    const mac::Rect band{inner.minX(), inner.minY() + 0.06 * h, inner.width(), 0.30 * h};
    drawHistory(g, fractions, band, inner.minY(), mac::Color::systemBlue(), 0.38,
                std::max(1.5, inner.width() * 0.022));
    g.restoreState();

    const mac::AttributedString big(
        percentText(readings_),
        {mac::Font::system(h * 0.3, mac::FontWeight::bold), mac::Color::whiteColor(), {}, false});
    const mac::AttributedString small(
        "CPU", {mac::Font::system(h * 0.11, mac::FontWeight::semibold), mac::Color::white(0.65), {}, false});
    const mac::Size bigSize = big.size();
    const mac::Size smallSize = small.size();
    // Here y grows upwards, so the figures hang 8 % of the height below the top edge.
    const double bigBottom = inner.maxY() - 0.08 * h - bigSize.height;
    const double smallBottom = bigBottom - smallSize.height + 0.02 * h;
    g.drawText(big, {inner.midX() - bigSize.width / 2, bigBottom, bigSize.width + 1, bigSize.height});
    g.drawText(small,
               {inner.midX() - smallSize.width / 2, smallBottom, smallSize.width + 1, smallSize.height});
}

}  // namespace cv
