/*
 * Decides at each painting of a caret whether it is drawn, and blinks it by having its area
 * repainted. The timer calls toggle(), which flips the phase and asks for a redraw of the areas
 * noted since the last change; that painting comes back through caretShown() to shows(), which
 * notes them anew. A caret that is no longer painted thus drops out after one more redraw.
 */
#include "platform/sim/CaretBlink.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/Desktop.h"

namespace mac::sim {

bool CaretBlink::shows(const Rect& deviceArea) {
    if (!live_ || !timer_)
        return true;
    // An area already noted in this phase gets the same answer and is not added twice.
    if (std::find(drawn_.begin(), drawn_.end(), deviceArea) != drawn_.end())
        return shown_;
    drawn_.push_back(deviceArea);
    if (std::find(before_.begin(), before_.end(), deviceArea) == before_.end()) {
        // The caret moved (or first showed): it shows now, for a whole period.
        shown_ = true;
        restartPeriod();
    }
    return shown_;
}

void CaretBlink::start(std::function<void(const Rect&)> redraw) {
    // Ends an earlier timer first, so that two never flip the phase together.
    stop();
    redraw_ = std::move(redraw);
    shown_ = true;
    timer_ = RunLoop::main().scheduleTimer(
        halfPeriod, true, [this](Timer&) { toggle(); }, RunLoopMode::common, 0.05);
}

void CaretBlink::stop() {
    if (timer_)
        timer_->invalidate();
    timer_ = nullptr;
    redraw_ = nullptr;
    shown_ = true;
    drawn_.clear();
    before_.clear();
}

void CaretBlink::toggle() {
    shown_ = !shown_;
    // Whatever showed a caret since the last change redraws; those still there note themselves
    // again as they are painted.
    before_ = std::move(drawn_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    drawn_.clear();
    if (redraw_)
        for (const Rect& area : before_)
            redraw_(area);
}

void CaretBlink::restartPeriod() {
    if (timer_)
        timer_->setFireDate(RunLoop::main().now() + halfPeriod);
}

namespace {

bool caretBlinkShows(double x0, double y0, double x1, double y1) {
    if (!Desktop::exists())
        return true;
    // A transform may flip an axis, hence min and max. Rounding outwards to whole pixels makes x
    // from 10.2 to 11.2 a left edge of 10 and a width of 2.
    const double left = std::floor(std::min(x0, x1)), top = std::floor(std::min(y0, y1));
    const Rect area{left, top, std::ceil(std::max(x0, x1)) - left, std::ceil(std::max(y0, y1)) - top};
    return Desktop::shared().caretBlink().shows(area);
}

}  // namespace

bool caretShown(cairo_t* cr, double x, double y, double width, double height) {
    double x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    return caretBlinkShows(x0, y0, x1, y1);
}

bool caretShown(const GraphicsContext& context, const Rect& rect) {
    const Point a = context.convertToDevice({rect.minX(), rect.minY()});
    const Point b = context.convertToDevice({rect.maxX(), rect.maxY()});
    return caretBlinkShows(a.x, a.y, b.x, b.y);
}

}  // namespace mac::sim
