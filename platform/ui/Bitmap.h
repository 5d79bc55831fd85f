#pragma once

#include <cstdint>
#include <functional>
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
    // Takes the memory of a finished bitmap back, so that the next one of the same size can use
    // it without the cost of fresh pages. `asDrawn` tells that the pixels are still as they were
    // handed out: nothing asked for them to be written.
    using Recycler = std::function<void(std::vector<uint32_t>&& pixels, bool asDrawn)>;

    Bitmap() = default;
    Bitmap(int width, int height);
    // A clear bitmap in `storage`, which goes to `recycler` when the bitmap is done with it.
    // Copies own their memory; a move takes the recycler along.
    Bitmap(int width, int height, std::vector<uint32_t> storage, Recycler recycler);
    // The same with the pixels already drawn in `storage`, which is kept as it is when it holds
    // `width` × `height` pixels (and cleared otherwise).
    struct Drawn {};
    Bitmap(Drawn, int width, int height, std::vector<uint32_t> storage, Recycler recycler);
    Bitmap(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(const Bitmap& other);
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap();

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    // Writable pixels: the bitmap no longer counts as drawn as it was handed out.
    uint32_t* data() {
        written_ = true;
        return pixels_.data();
    }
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
    Recycler recycler_;
    bool written_ = false;
};

}  // namespace mac
