#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Geometry.h"

namespace mac::sim::BackdropBlur {

// How far the blur spreads, in points: a frosted look that still shows the shapes beneath.
inline constexpr double radius = 20;

// One window's blurred backdrop kept from frame to frame, with what it was made for: the
// target's pixel grid and size and the part of it blurred. Only `drawWithBackdrop` reads it.
struct Kept {
    double scaleX = 0, scaleY = 0, shiftX = 0, shiftY = 0;
    int targetWidth = 0, targetHeight = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the part blurred, in target pixels
    int step = 0, reach = 0;
    bool made = false;
    std::vector<uint32_t> reduced;   // the part shrunk by `step`, each pixel its block's mean
    std::vector<uint32_t> blurred;   // the shrunk part blurred, with a border repeating its edges
    std::vector<uint32_t> backdrop;  // the blurred part scaled back up, pixel for pixel
};

// A window's own pixels kept on the target's grid: a picture at the target's scale and the
// device pixel its pixel (0, 0) lies on.
struct WindowPicture {
    cairo_surface_t* pixels = nullptr;
    int x = 0, y = 0;
};

// What a draw of a backdrop did with a kept one.
enum class Use {
    plain,      // drawn without it: nothing to blur, or a target or clip it cannot serve
    reused,     // drawn from it as it was
    refreshed,  // drawn from it once the changed parts were blurred again
};

// Draws a window whose material lets what lies beneath show through blurred. `paint` draws the
// window into `cr` (user space: the window's frame, origin at its top left), within `size`. What the target
// already holds under `areas` (window coordinates) is blurred first, wherever the window covers
// it, then the window is drawn over it. Without a pixel target to read back (a recording
// surface, a skewed matrix) the window is drawn plainly.
//
// With `kept`, when the area being redrawn holds the whole part to blur, the blur is kept for
// the next frame and only the blocks that `changed` (areas beneath, window coordinates) touch,
// and those within the blur's reach of them, are blurred again: the pixels are the same as a
// blur made afresh, as long as `changed` holds every pixel beneath that differs from the last
// frame drawn with it. With `picture`, the window is laid down from it instead of painted.
Use drawWithBackdrop(cairo_t* cr, Size size, const std::vector<Rect>& areas,
                     const std::function<void(cairo_t*)>& paint, Kept* kept = nullptr,
                     const std::vector<Rect>& changed = {}, const WindowPicture* picture = nullptr);

}  // namespace mac::sim::BackdropBlur
