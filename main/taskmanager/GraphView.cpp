/*
 * Draws a history of figures as a line with a tinted area below it, either inside a full graph
 * view or, through drawHistory(), straight into another view's context. GraphView::draw() works
 * from back to front: ground, grid, outline, labels, area and line. The figures are first turned
 * into fractions of the maximum, then historyPaths() turns those into a line and a closed area,
 * anchored at the right edge so that a short history leaves the left part empty. The area goes
 * through fillCrisply() first and is filled the ordinary way when that declines.
 */
#include "main/taskmanager/GraphView.h"

#include <algorithm>
#include <cmath>

#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/PerformanceSampler.h"
#include "main/taskmanager/TMFont.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

namespace cv {

namespace {

constexpr double axisLeft = 38;
constexpr double axisBottom = 16;
constexpr double cornerRadius = 4;
constexpr double graphLineWidth = 1.5;

// A coordinate on the pixel grid's centre line, so 1-point lines stay sharp.
double onPixel(double v) {
    // Both 12.3 and 11.8 become 12.5, so a 1-point stroke covers 12 to 13 exactly instead of
    // spreading over two rows.
    return std::round(v) + 0.5;
}

// `top` laid over `bottom` as one colour: filling with it once looks as filling with `bottom`
// and then with `top`, for half the compositing.
mac::Color over(const mac::RGBA& top, const mac::RGBA& bottom) {
    // A tint of 0.05 over a ground of 0.7 gives 0.05 + 0.7 * 0.95 = 0.715.
    const double a = top.a + bottom.a * (1 - top.a);
    // Two fully transparent colours have no mixture, and mix() would divide by zero.
    if (a <= 0)
        return mac::Color::clear();
    auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return mac::Color(mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a);
}

}  // namespace

GraphView::GraphView(TMFont& fonts, TaskManagerSettings settings) : fonts_(fonts), settings_(settings) {}

void GraphView::setValues(std::vector<double> values) {
    values_ = std::move(values);
    setNeedsDisplay();
}

mac::Rect GraphView::plotRect() const {
    mac::Rect plot = bounds();
    if (showsAxes)
        plot = {plot.minX() + axisLeft, plot.minY() + axisBottom, plot.width() - axisLeft,
                plot.height() - axisBottom};
    // The outline is stroked 1 point wide on this rectangle's edge, so the half-point inset keeps
    // its outer half inside the plot area.
    return {plot.minX() + 0.5, plot.minY() + 0.5, plot.width() - 1, plot.height() - 1};
}

int GraphView::divisions(double span) {
    if (span < 120)
        return 6;
    // A span of 240 seconds gives 4 parts. timeLabel() uses the same 120-second limit, and the two
    // must change together or the labels no longer match the grid lines.
    return std::max(1, static_cast<int>(span) / 60);
}

std::string GraphView::timeLabel(double span, int i) {
    const int seconds = static_cast<int>(span);
    if (span < 120) {
        // Multiplying before dividing keeps the rounding small: a span of 60 reads 60 s, 50, 40
        // and so on to 0, and only the leftmost label carries the unit.
        const int value = seconds - i * seconds / 6;
        return std::to_string(value) + (i == 0 ? " s" : "");
    }
    const int value = seconds / 60 - i;
    return std::to_string(value) + (i == 0 ? " min" : "");
}

void GraphView::draw(mac::GraphicsContext& g, const mac::Rect&) {
    const mac::Rect plot = plotRect();
    const bool dark = effectiveAppearance() == mac::Appearance::darkAqua;
    const mac::Path box = mac::Path::roundedRect(plot, cornerRadius, cornerRadius);

    // The box's light (or dark) ground with a tint of the graph's colour, in one fill.
    mac::RGBA tint = colour.resolved();
    tint.a = dark ? 0.07 : 0.05;
    g.setFillColor(over(tint, dark ? mac::RGBA{0, 0, 0, 0.28} : mac::RGBA{1, 1, 1, 0.7}));
    g.fillPath(box);

    const double span = cv::span(settings_.updateSpeed());
    const int parts = divisions(span);
    g.saveState();
    // Keeps the ends of the grid lines from poking out of the rounded corners.
    g.clip(box);
    g.setStrokeColor(colour.withAlpha(showsGrid ? 0.22 : 0.14));
    g.setLineWidth(1);
    for (int k = 1; k <= 3; ++k) {
        const double y = onPixel(plot.minY() + plot.height() * k / 4);
        g.strokeLine({plot.minX(), y}, {plot.maxX(), y});
    }
    // Only the inner boundaries are drawn; the box's outline already marks the two ends.
    for (int i = 1; i < parts; ++i) {
        const double x = onPixel(plot.minX() + plot.width() * i / parts);
        g.strokeLine({x, plot.minY()}, {x, plot.maxY()});
    }
    g.restoreState();

    // Stroked after the clip is lifted, since the clip would cut away the outer half of the line.
    g.setStrokeColor(colour.withAlpha(0.55));
    g.setLineWidth(1);
    g.strokePath(box);

    if (showsAxes) {
        const mac::TextAttributes attributes{fonts_.ui(10), ReadableColours::secondaryText(), {}, false};
        auto drawAt = [&](const std::string& text, double x, double y) {
            const mac::AttributedString s(text, attributes);
            const mac::Size size = s.size();
            g.drawText(s, {x, y, size.width + 1, size.height});
            return size.width;
        };
        auto width = [&](const std::string& text) {
            return mac::AttributedString(text, attributes).size().width;
        };
        drawAt(topLabel, plot.minX() - 5 - width(topLabel), plot.maxY() - 11);
        drawAt(bottomLabel, plot.minX() - 5 - width(bottomLabel), plot.minY());
        for (int i = 0; i <= parts; ++i) {
            // The first label starts at the left edge, the last ends at the right edge and those
            // between are centred on their grid line, so none reaches past the plot's sides by its
            // alignment.
            const std::string label = timeLabel(span, i);
            double x = plot.minX() + plot.width() * i / parts;
            if (i == parts)
                x -= width(label);
            else if (i > 0)
                x -= width(label) / 2;
            drawAt(label, x, bounds().minY());
        }
    }

    // One figure makes no line. The negated comparison also turns away a NaN maximum, and a zero
    // one that would be divided by below.
    if (values_.size() < 2 || !(maximum > 0))
        return;
    std::vector<double> fractions;
    fractions.reserve(values_.size());
    for (double v : values_) {
        // A NaN passes through clamp unchanged, because its comparisons are all false, so it is
        // replaced by 0 afterwards.
        const double f = std::clamp(v / maximum, 0.0, 1.0);
        fractions.push_back(std::isnan(f) ? 0 : f);
    }
    // The area's bottom is the plot's own lower edge, so unlike in the Dock meter it does not
    // reach below the band.
    const HistoryPaths paths = historyPaths(fractions, plot, plot.minY());
    g.setFillColor(colour.withAlpha(0.16));
    if (!fillCrisply(g, paths, plot, graphLineWidth)) {
        g.saveState();
        g.clip(box);
        g.fillPath(paths.fill);
        g.restoreState();
    }
    g.saveState();
    g.clip(box);
    g.setStrokeColor(colour);
    g.setLineWidth(graphLineWidth);
    g.strokePath(paths.line);
    g.restoreState();
}

bool GraphView::fillCrisply(mac::GraphicsContext& g, const HistoryPaths& paths, const mac::Rect& plot,
                            double lineWidth) {
    // Smoothing a spiky area's edge costs more than the rest of the graph together; where the
    // line covers that edge whole (two device pixels wide or more) and the plot's edges and the
    // corners' squares lie on the pixel grid, the area is filled without smoothing: only the
    // rounded corners need it, and they get it.
    const mac::Point a = g.convertToDevice({plot.minX(), plot.minY()});
    const mac::Point b = g.convertToDevice({plot.maxX(), plot.maxY()});
    const mac::Point c = g.convertToDevice({plot.minX() + cornerRadius, plot.minY() + cornerRadius});
    const mac::Point d = g.convertToDevice({plot.minX() + lineWidth, plot.minY()});
    auto onGrid = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    // A history that starts right of the plot's left edge is refused too: its area has an upright
    // left side that the line does not cover. Every refusal comes before any drawing, so the
    // caller can fill from scratch.
    if (std::hypot(d.x - a.x, d.y - a.y) < 2 || paths.firstX > plot.minX() + 1e-9 ||
        !(onGrid(a.x) && onGrid(a.y) && onGrid(b.x) && onGrid(b.y) && onGrid(c.x) && onGrid(c.y)))
        return false;
    const double r = cornerRadius;
    // Two overlapping bars that together cover the plot except for its four corner squares.
    mac::Path cross = mac::Path::rect({plot.minX() + r, plot.minY(), plot.width() - 2 * r, plot.height()});
    cross.append(mac::Path::rect({plot.minX(), plot.minY() + r, plot.width(), plot.height() - 2 * r}));
    g.saveState();
    g.clip(cross);
    g.setShouldAntialias(false);
    g.fillPath(paths.fill);
    g.restoreState();
    const mac::Path box = mac::Path::roundedRect(plot, r, r);
    // Each corner square is filled separately, with smoothing and clipped to the rounded box. The
    // squares do not overlap the cross, so the translucent fill is not laid down twice.
    for (double x : {plot.minX(), plot.maxX() - r})
        for (double y : {plot.minY(), plot.maxY() - r}) {
            g.saveState();
            g.clip(mac::Path::rect({x, y, r, r}));
            g.clip(box);
            g.fillPath(paths.fill);
            g.restoreState();
        }
    return true;
}

HistoryPaths historyPaths(const std::vector<double>& fractions, const mac::Rect& band, double bottom) {
    HistoryPaths paths;
    if (fractions.size() < 2)
        return paths;
    // A full history of n figures has n - 1 gaps across the band. The step does not depend on how
    // many figures there are, so the graph grows leftwards: three figures start two steps left of
    // the right edge.
    const double step = band.width() / (PerformanceSampler::historyLength - 1);
    paths.firstX = band.maxX() - static_cast<double>(fractions.size() - 1) * step;
    for (size_t i = 0; i < fractions.size(); ++i) {
        const mac::Point p{paths.firstX + static_cast<double>(i) * step,
                           band.minY() + band.height() * fractions[i]};
        if (i == 0)
            paths.line.moveTo(p);
        else
            paths.line.lineTo(p);
    }
    // The area is the line itself continued down to `bottom` on the right, back along it to the
    // oldest figure and closed.
    paths.fill = paths.line;
    paths.fill.lineTo({band.maxX(), bottom});
    paths.fill.lineTo({paths.firstX, bottom});
    paths.fill.close();
    return paths;
}

void drawHistory(mac::GraphicsContext& g, const std::vector<double>& fractions, const mac::Rect& band,
                 double bottom, const mac::Color& colour, double fillAlpha, double lineWidth) {
    if (fractions.size() < 2)
        return;
    // Nothing is clipped here; a caller with rounded corners sets its clip first. The line goes on
    // last so that it covers the area's upper edge.
    const HistoryPaths paths = historyPaths(fractions, band, bottom);
    g.setFillColor(colour.withAlpha(fillAlpha));
    g.fillPath(paths.fill);
    g.setStrokeColor(colour);
    g.setLineWidth(lineWidth);
    g.strokePath(paths.line);
}

}  // namespace cv
