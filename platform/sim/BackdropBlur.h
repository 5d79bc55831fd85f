#pragma once

#include <cairo.h>

#include <functional>
#include <vector>

#include "platform/Geometry.h"

namespace mac::sim::BackdropBlur {

// How far the blur spreads, in points: a frosted look that still shows the shapes beneath.
inline constexpr double radius = 20;

// Draws a window whose material lets what lies beneath show through blurred. `paint` draws the
// window into `cr` (user space: the window's frame, origin at its top left), within `size`. What the target
// already holds under `areas` (window coordinates) is blurred first, wherever the window covers
// it, then the window is drawn over it. Without a pixel target to read back (a recording
// surface, a skewed matrix) the window is drawn plainly.
void drawWithBackdrop(cairo_t* cr, Size size, const std::vector<Rect>& areas,
                      const std::function<void(cairo_t*)>& paint);

}  // namespace mac::sim::BackdropBlur
