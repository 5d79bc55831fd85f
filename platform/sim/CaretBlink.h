#pragma once

#include <cairo.h>

#include <functional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/ui/GraphicsContext.h"

namespace mac::sim {

// The insertion point's blink. Only the live screen blinks it, and only on the real clock: every
// other drawing (screenshots, window captures, Dock pictures, anything in virtual time) shows it
// steady. A caret that moves shows at once and starts a new period, as a Mac's does.
class CaretBlink {
  public:
    // How long the insertion point stays shown, and then hidden.
    static constexpr TimeInterval halfPeriod = 0.53;

    CaretBlink() = default;
    ~CaretBlink() { stop(); }
    CaretBlink(const CaretBlink&) = delete;
    CaretBlink& operator=(const CaretBlink&) = delete;

    // Asked by a painter about to draw an insertion point over `deviceArea` (the drawing's device
    // space, which for the live screen is its pixels): whether to draw it now.
    bool shows(const Rect& deviceArea);
    // Painting for the live screen: carets follow the phase and their areas are kept.
    void beginLivePaint() { live_ = true; }
    void endLivePaint() { live_ = false; }
    // Starts blinking on the main run loop; `redraw` hears the areas (in the live screen's pixels)
    // that show an insertion point at each change of phase.
    void start(std::function<void(const Rect&)> redraw);
    void stop();
    bool isBlinking() const { return timer_ != nullptr; }
    // Whether the insertion point is in its shown half.
    bool phaseShown() const { return shown_; }
    // Changes the phase now, as the timer does.
    void toggle();

  private:
    void restartPeriod();

    bool live_ = false;
    bool shown_ = true;
    TimerRef timer_;
    std::function<void(const Rect&)> redraw_;
    // The areas painted since the last change of phase, and those painted before it.
    std::vector<Rect> drawn_;
    std::vector<Rect> before_;
};

// Whether an insertion point over the user-space rectangle of `cr` is drawn now on the current
// simulated desktop (always when there is none).
bool caretShown(cairo_t* cr, double x, double y, double width, double height);
// The same for a rectangle of a view's drawing context.
bool caretShown(const GraphicsContext& context, const Rect& rect);

}  // namespace mac::sim
