#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace mac::sim {

class Desktop;
class MovingWindowPictures;

// The picture the viewer's window shows: the simulated screen scaled to the window's pixels
// (aspect kept, letterboxed), redrawn only in the areas the window server reports changed. The
// viewer puts the redrawn areas on the display; benchmarks time the same redraw.
class ScreenCanvas {
  public:
    // `changed` is told whenever there is something to redraw.
    ScreenCanvas(Desktop& desktop, std::function<void()> changed);
    ~ScreenCanvas();
    ScreenCanvas(const ScreenCanvas&) = delete;
    ScreenCanvas& operator=(const ScreenCanvas&) = delete;

    // A canvas of this many pixels; all of it is drawn at the next redraw.
    void layOut(int pixelWidth, int pixelHeight);
    // An area of the screen (points) whose picture changed, or of the canvas's pixels.
    void damage(const Rect& area);
    void damagePixels(const Rect& pixels);
    void damageEverything();
    // Draws what changed since the last redraw, the pointer's old and new places included;
    // answers the canvas's areas drawn, in pixels.
    std::vector<cairo_rectangle_int_t> redraw();
    // The same moment drawn afresh, all of it: the picture the canvas should show (the caller
    // destroys it), and the same written as a PNG (false when it cannot be written).
    cairo_surface_t* pictureAfresh() const;
    bool writeExpectedPicture(const std::string& path) const;

    cairo_surface_t* surface() const { return canvas_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    // Pixels per point of the simulated screen, and where the screen starts in the canvas.
    double scale() const { return scale_; }
    Point origin() const { return origin_; }
    // The point of the screen under a pixel of the canvas, within the screens.
    Point toPoints(double x, double y) const;
    // Redraws done, and the pixels they covered.
    uint64_t redrawCount() const { return redraws_; }
    uint64_t pixelsRedrawn() const { return pixelsRedrawn_; }

  private:
    // `moving`: where the pictures of moving windows are kept (none for a picture afresh).
    void paint(cairo_t* cr, const Rect& area, MovingWindowPictures* moving) const;

    Desktop& desktop_;
    std::function<void()> changed_;
    uint64_t damageToken_ = 0;
    cairo_surface_t* canvas_ = nullptr;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    double scale_ = 1;
    Point origin_;
    Rect bounds_;
    std::vector<Rect> dirty_;  // points
    bool everything_ = true;
    Point drawnPointer_{-1000, -1000};
    uint64_t redraws_ = 0;
    uint64_t pixelsRedrawn_ = 0;
    std::unique_ptr<MovingWindowPictures> moving_;
};

}  // namespace mac::sim
