#pragma once

#include <cairo.h>

#include <cstddef>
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
// The width of one line of text as `text` draws it.
double textWidth(cairo_t* cr, const std::string& s, double size, bool bold = false);
// A one-line edit field in `box`: white, its text at the left, the selection (bytes `from` to
// `to`) in the accent colour (grey when `active` is false) and, with nothing selected, the
// insertion point at `to` while `active`.
void editField(cairo_t* cr, const std::string& s, size_t from, size_t to, double x, double y, double width,
               double height, double size, bool active);
// A stable colour for a name (application icons, file kinds).
uint32_t colourFor(const std::string& key);

}  // namespace mac::sim::AppPainting
