#pragma once

#include <cairo.h>

namespace mac {
class Bitmap;
}

namespace mac::sim {

// Copies of pictures' pixels as a context draws them scaled, kept while the pixels live. A picture
// drawn again at the same scale and the same place within a pixel (a window's picture in a tile
// of a panel painted again) is then laid down as it is instead of being filtered again.
namespace scaledCopies {

// Draws `pixels` through `cr`'s matrix (image pixels to the target's pixels: a scale and a shift,
// nothing turned) with the bilinear-or-better filter and padded edges, under `cr`'s clip, from a
// copy scaled to the target's pixels, made on the first such draw and kept for the next ones.
// False, with nothing drawn, where a copy does not serve (a turned or mirrored matrix, nothing to
// scale, a target scaled or shifted by part of a pixel): the caller then draws as usual.
bool draw(cairo_t* cr, const Bitmap& pixels);

// Drops what is kept for `pixels`, which are about to go.
void forget(const Bitmap* pixels);

}  // namespace scaledCopies

}  // namespace mac::sim
