#pragma once

#include <cairo.h>

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace mac::sim {

// Draws one of our symbol images into `rect` (cairo coordinates, y downwards) in `colour`.
// Unknown names draw nothing.
void drawSymbol(cairo_t* cr, const std::string& name, const Rect& rect, RGBA colour);

}  // namespace mac::sim
