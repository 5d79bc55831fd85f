/*
 * Keeps a cairo image of the simulated desktop and repaints only what changed. Damage is gathered
 * in dirty_ in screen points, whether it arrives in points or pixels, until redraw turns it into
 * whole-pixel rectangles that do not overlap and paints each under its own clip. While everything_
 * is set, single areas are not gathered, since the whole canvas is due. layOut has to come first:
 * it makes the image and sets the scale, origin and bounds that the conversions use, and until
 * then redraw draws nothing. The changed_ callback only announces waiting work; painting happens
 * when the owner calls redraw.
 */
#include "platform/sim/viewer/ScreenCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/MovingWindowPictures.h"

namespace mac::sim {

namespace {

// One byte each of red, green and blue, split up again in paint.
constexpr uint32_t kLetterbox = 0x151515;
// Above this many separate areas one redraw of their bounding box is cheaper.
constexpr size_t kMaxAreas = 24;
// How far beyond a window's frame its shadow may reach, in points.
constexpr double kShadowMargin = 10;

// Shared edges count as inside, so a rectangle holds its equal; that is how damage recognises an
// area reported twice.
bool holds(const Rect& outer, const Rect& inner) {
    return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() && outer.maxX() >= inner.maxX() &&
           outer.maxY() >= inner.maxY();
}

// The gap between the two is covered as well: 10 by 10 squares at x 0 and x 20 give one area 30
// wide.
Rect unite(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

ScreenCanvas::ScreenCanvas(Desktop& desktop, std::function<void()> changed)
    : desktop_(desktop), changed_(std::move(changed)), moving_(std::make_unique<MovingWindowPictures>()) {
    // The observer refers to this object, so the token is kept for the destructor to remove it.
    damageToken_ = desktop_.windowServer().addDamageObserver([this](const Rect& area) { damage(area); });
}

ScreenCanvas::~ScreenCanvas() {
    desktop_.windowServer().removeDamageObserver(damageToken_);
    if (canvas_)
        cairo_surface_destroy(canvas_);
}

void ScreenCanvas::layOut(int pixelWidth, int pixelHeight) {
    // At least one pixel each way keeps the surface size and the scale above zero, which the
    // divisions by scale_ need.
    pixelWidth_ = std::max(pixelWidth, 1);
    pixelHeight_ = std::max(pixelHeight, 1);
    bounds_ = DesktopRenderer::desktopBounds(desktop_);
    // The tighter side decides, so the whole desktop fits. A 2000 by 1000 desktop in 1000 by 1000
    // pixels gets scale 0.5 and fills 1000 by 500, starting at y 250.
    scale_ = std::min(pixelWidth_ / std::max(1.0, bounds_.width()),
                      pixelHeight_ / std::max(1.0, bounds_.height()));
    origin_ = {std::floor((pixelWidth_ - bounds_.width() * scale_) / 2),
               std::floor((pixelHeight_ - bounds_.height() * scale_) / 2)};
    // A pointer obtained earlier from surface() is no longer valid after this; it has to be
    // fetched again.
    if (canvas_)
        cairo_surface_destroy(canvas_);
    canvas_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    damageEverything();
}

void ScreenCanvas::damage(const Rect& area) {
    if (!everything_) {
        // A window's shadow reaches a little beyond its frame.
        const Rect reach{area.minX() - kShadowMargin, area.minY() - kShadowMargin,
                         area.width() + 2 * kShadowMargin, area.height() + 2 * kShadowMargin};
        // A window that reports many changes before the next redraw reports the same area again
        // and again: each pixel is drawn once.
        if (std::any_of(dirty_.begin(), dirty_.end(), [&](const Rect& d) { return holds(d, reach); }))
            return;
        // The reverse case: older areas lying inside the new one add nothing and would only fill
        // the list.
        std::erase_if(dirty_, [&](const Rect& d) { return holds(reach, d); });
        dirty_.push_back(reach);
        if (dirty_.size() > kMaxAreas) {
            Rect all = dirty_.front();
            for (const Rect& r : dirty_)
                all = unite(all, r);
            dirty_ = {all};
        }
    }
    // Also called when everything is due already. The early return above skips it, because the
    // area that covers this one was announced before.
    if (changed_)
        changed_();
}

void ScreenCanvas::damagePixels(const Rect& pixels) {
    if (!everything_) {
        // Undoes the mapping paint uses: with origin 250, scale 0.5 and bounds from 0, pixel 300
        // is point 100. No shadow margin is added, as the caller names exact pixels.
        const Point from = {(pixels.minX() - origin_.x) / scale_ + bounds_.minX(),
                            (pixels.minY() - origin_.y) / scale_ + bounds_.minY()};
        dirty_.push_back({from.x, from.y, pixels.width() / scale_, pixels.height() / scale_});
    }
    if (changed_)
        changed_();
}

void ScreenCanvas::damageEverything() {
    everything_ = true;
    dirty_.clear();
    if (changed_)
        changed_();
}

void ScreenCanvas::paint(cairo_t* cr, const Rect& area, MovingWindowPictures* moving) const {
    cairo_save(cr);
    cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
    cairo_clip(cr);
    // The letterbox around the screens; on them, whatever no window covers.
    cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
    // Each screen is added to the path on top of the area itself. Under the even-odd rule a spot
    // inside both is counted twice and left unfilled, so only the surroundings are painted; the
    // clip hides whatever part of a screen lies outside the area.
    for (const SimScreen& s : desktop_.screens()) {
        // Rounded inward, so a pixel the screen only partly covers gets the letterbox colour
        // underneath: edges at 10.4 and 99.6 leave a hole from 11 to 99.
        const double x0 = std::ceil(origin_.x + (s.frame.minX() - bounds_.minX()) * scale_),
                     y0 = std::ceil(origin_.y + (s.frame.minY() - bounds_.minY()) * scale_),
                     x1 = std::floor(origin_.x + (s.frame.maxX() - bounds_.minX()) * scale_),
                     y1 = std::floor(origin_.y + (s.frame.maxY() - bounds_.minY()) * scale_);
        if (x1 > x0 && y1 > y0)
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgb(cr, ((kLetterbox >> 16) & 0xFF) / 255.0, ((kLetterbox >> 8) & 0xFF) / 255.0,
                         (kLetterbox & 0xFF) / 255.0);
    cairo_fill(cr);
    // Set back before the desktop is drawn, because the same context would carry the even-odd rule
    // into that drawing.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Cairo applies these to a point in reverse order: subtract the bounds' corner, scale, then
    // add the origin. With bounds from -100, scale 0.5 and origin 20, point 100 lands on pixel
    // 120.
    cairo_translate(cr, origin_.x, origin_.y);
    cairo_scale(cr, scale_, scale_);
    cairo_translate(cr, -bounds_.minX(), -bounds_.minY());
    DesktopRenderer::drawDesktop(cr, desktop_, kLetterbox, moving);
    // Drawn last, so that the pointer lies over the windows.
    DesktopRenderer::drawPointer(cr, desktop_.hid().pointer());
    cairo_restore(cr);
}

std::vector<cairo_rectangle_int_t> ScreenCanvas::redraw() {
    std::vector<cairo_rectangle_int_t> rects;
    if (!canvas_)
        return rects;
    const Point pointer = desktop_.hid().pointer();
    // The pointer's place is compared with the one last painted: the old area is redrawn to remove
    // it, the new one to show it.
    if (pointer != drawnPointer_ && !everything_) {
        dirty_.push_back(DesktopRenderer::pointerArea(drawnPointer_));
        dirty_.push_back(DesktopRenderer::pointerArea(pointer));
    }
    if (!everything_ && dirty_.empty())
        return rects;
    // The areas in whole pixels of the canvas.
    if (everything_) {
        rects.push_back({0, 0, pixelWidth_, pixelHeight_});
    } else {
        for (const Rect& r : dirty_) {
            // Rounded outward with one more pixel on each side, so smoothed edges are not cut off:
            // points 10 to 20 at scale 0.5 and origin 0 cover pixels 4 to 11.
            const double x0 = std::floor(origin_.x + (r.minX() - bounds_.minX()) * scale_) - 1;
            const double y0 = std::floor(origin_.y + (r.minY() - bounds_.minY()) * scale_) - 1;
            const double x1 = std::ceil(origin_.x + (r.maxX() - bounds_.minX()) * scale_) + 1;
            const double y1 = std::ceil(origin_.y + (r.maxY() - bounds_.minY()) * scale_) + 1;
            // Clamped while still a double, so that the cast cannot overflow. An area wholly off
            // the canvas shrinks to zero width or height and is dropped below.
            const int left = static_cast<int>(std::clamp(x0, 0.0, double(pixelWidth_)));
            const int top = static_cast<int>(std::clamp(y0, 0.0, double(pixelHeight_)));
            const int right = static_cast<int>(std::clamp(x1, 0.0, double(pixelWidth_)));
            const int bottom = static_cast<int>(std::clamp(y1, 0.0, double(pixelHeight_)));
            if (right > left && bottom > top)
                rects.push_back({left, top, right - left, bottom - top});
        }
        // Areas that overlap (a window moved reports where it was and where it is, mostly the
        // same pixels) are drawn as their union, cut into rectangles that do not overlap: each
        // pixel once.
        cairo_region_t* region = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
        // The union can have more rectangles than went in: 10 by 10 squares at (0, 0) and (5, 5)
        // become three bands with 175 pixels instead of 200.
        rects.resize(static_cast<size_t>(cairo_region_num_rectangles(region)));
        for (size_t i = 0; i < rects.size(); ++i)
            cairo_region_get_rectangle(region, static_cast<int>(i), &rects[i]);
        cairo_region_destroy(region);
    }
    // Cleared before painting, so damage reported while the desktop is drawn stays for the next
    // redraw.
    dirty_.clear();
    everything_ = false;
    drawnPointer_ = pointer;
    if (rects.empty())
        return rects;
    cairo_t* cr = cairo_create(canvas_);
    desktop_.caretBlink().beginLivePaint();
    for (const cairo_rectangle_int_t& r : rects) {
        paint(cr, {double(r.x), double(r.y), double(r.width), double(r.height)}, moving_.get());
        // Widened before multiplying, so the product is not limited to the range of int.
        pixelsRedrawn_ += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
    }
    desktop_.caretBlink().endLivePaint();
    cairo_destroy(cr);
    // Completes pending drawing, so that code reading the image's memory directly sees it.
    cairo_surface_flush(canvas_);
    ++redraws_;
    return rects;
}

// Uses the same paint and the same size as redraw, but no stored window pictures, and leaves the
// canvas and its damage untouched. The two images can therefore be compared pixel by pixel.
cairo_surface_t* ScreenCanvas::pictureAfresh() const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    cairo_t* cr = cairo_create(surface);
    paint(cr, {0, 0, double(pixelWidth_), double(pixelHeight_)}, nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

bool ScreenCanvas::writeExpectedPicture(const std::string& path) const {
    cairo_surface_t* surface = pictureAfresh();
    // Written beside and renamed, so that a reader never sees half a picture.
    const std::string partial = path + ".part";
    bool ok = cairo_surface_write_to_png(surface, partial.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // The rename runs only after a successful write. If either step fails, the partial file is
    // removed and false is returned.
    ok = ok && std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(partial.c_str());
    return ok;
}

// Pixels in the letterbox land on the nearest edge of the desktop's bounds. The upper limit is one
// less than the maximum, since that edge is already outside: bounds from 0 to 2000 give at most
// 1999.
Point ScreenCanvas::toPoints(double x, double y) const {
    const double sx = (x - origin_.x) / scale_ + bounds_.minX();
    const double sy = (y - origin_.y) / scale_ + bounds_.minY();
    return {std::clamp(std::floor(sx), bounds_.minX(), bounds_.maxX() - 1),
            std::clamp(std::floor(sy), bounds_.minY(), bounds_.maxY() - 1)};
}

}  // namespace mac::sim
