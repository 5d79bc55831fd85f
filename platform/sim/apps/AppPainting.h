#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace mac::sim::AppPainting {

// Small drawing helpers shared by the simulated applications' window painters.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void setColour(cairo_t* cr, uint32_t rgb, double alpha = 1);
void fillRect(cairo_t* cr, double x, double y, double w, double h, uint32_t rgb, double alpha = 1);
// One line of text with its vertical middle at `midY`, cut with an ellipsis at `width`.
void text(cairo_t* cr, const std::string& s, double x, double midY, double width, double size, uint32_t rgb,
          bool centred = false, bool bold = false);
// A stable colour for a name (application icons, file kinds).
uint32_t colourFor(const std::string& key);

}  // namespace mac::sim::AppPainting
