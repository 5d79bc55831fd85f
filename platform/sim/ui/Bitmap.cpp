#include "platform/ui/Bitmap.h"

namespace mac {

Bitmap::Bitmap(int width, int height)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      pixels_(size_t(width_) * size_t(height_), 0) {}

RGBA Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {0, 0, 0, 0};
    uint32_t p = pixels_[size_t(y) * size_t(width_) + size_t(x)];
    double a = ((p >> 24) & 0xff) / 255.0;
    if (a == 0)
        return {0, 0, 0, 0};
    return {((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a};
}

}  // namespace mac
