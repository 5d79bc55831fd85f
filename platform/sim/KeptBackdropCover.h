#pragma once

#include <cairo.h>

#include <vector>

#include "platform/Geometry.h"
#include "platform/sim/BackdropBlur.h"

namespace mac::sim::BackdropBlur {

// Where a draw of the window with `kept`, given what `changed` beneath since it was made (window
// coordinates), lays down pixels that do not depend on the target's: within its blurred `areas`
// and what is being drawn, where the kept backdrop serves as it was made and the window's
// `picture` covers in full (those pixels are the backdrop, then the window over it). Rectangles of
// whole device pixels; none when the kept backdrop was made for another grid, size or part. What
// lies beneath there need not be drawn first.
std::vector<cairo_rectangle_int_t> coveredFromKept(cairo_t* cr, const std::vector<Rect>& areas,
                                                   const Kept& kept, const WindowPicture& picture,
                                                   const std::vector<Rect>& changed = {});

}  // namespace mac::sim::BackdropBlur
