#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/ui/Color.h"

namespace mac {

// Pixels in memory: 32 bits each, alpha in the top byte, then red, green and blue, the colour
// premultiplied by alpha; rows top to bottom.
class Bitmap {
  public:
    Bitmap() = default;
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }

    // One pixel, not premultiplied; clear outside the bitmap.
    RGBA pixel(int x, int y) const;

    // The same pixels as the platform's byte-ordered picture, and back.
    Image toImage() const;
    static Bitmap fromImage(const Image& image);

    // PNG in and out; false or empty on any error.
    bool writePNG(const std::string& path) const;
    static std::optional<Bitmap> readPNG(const std::string& path);

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

}  // namespace mac
