/*
 * Stores a picture as packed 32-bit pixels, alpha in the top byte, then red, green and blue, and
 * converts it to and from images of separate bytes. A bitmap with a recycler hands its storage
 * back when it is destroyed or assigned over, and says whether it stayed unwritten. Moving takes
 * the recycler along and empties the source, so a buffer is handed back once; a copy has no
 * recycler.
 */
#include "platform/ui/Bitmap.h"

#include <algorithm>
#include <utility>

namespace mac {

Bitmap::Bitmap(int width, int height)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      pixels_(size_t(width_) * size_t(height_), 0) {}

Bitmap::Bitmap(int width, int height, std::vector<uint32_t> storage, Recycler recycler)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), pixels_(std::move(storage)) {
    const size_t count = size_t(width_) * size_t(height_);
    // Storage of the right size is cleared in place and keeps its allocation.
    if (pixels_.size() == count)
        std::fill(pixels_.begin(), pixels_.end(), 0u);
    else
        pixels_.assign(count, 0u);
    recycler_ = std::move(recycler);
}

// Unlike the constructor above, this one keeps the pixels of storage that fits; only a wrong size
// clears them.
Bitmap::Bitmap(Drawn, int width, int height, std::vector<uint32_t> storage, Recycler recycler)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), pixels_(std::move(storage)) {
    const size_t count = size_t(width_) * size_t(height_);
    if (pixels_.size() != count)
        pixels_.assign(count, 0u);
    recycler_ = std::move(recycler);
}

Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::move(other.pixels_)),
      recycler_(std::move(other.recycler_)),
      written_(std::exchange(other.written_, false)) {
    // A moved-from vector or function may still hold something, so both are emptied to keep the
    // source's destructor from recycling.
    other.pixels_.clear();
    other.recycler_ = nullptr;
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other)
        *this = Bitmap(other);
    return *this;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this == &other)
        return *this;
    // The old pixels must go back before the members below are overwritten.
    if (recycler_)
        recycler_(std::move(pixels_), !written_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pixels_ = std::move(other.pixels_);
    recycler_ = std::move(other.recycler_);
    written_ = std::exchange(other.written_, false);
    other.pixels_.clear();
    other.recycler_ = nullptr;
    return *this;
}

Bitmap::~Bitmap() {
    if (recycler_)
        recycler_(std::move(pixels_), !written_);
}

RGBA Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {0, 0, 0, 0};
    uint32_t p = pixels_[size_t(y) * size_t(width_) + size_t(x)];
    double a = ((p >> 24) & 0xff) / 255.0;
    if (a == 0)
        return {0, 0, 0, 0};
    // Colour is stored multiplied by alpha and is divided out here: 0x80400000 has red 64 and
    // alpha 128, which gives red 0.5.
    return {((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a};
}

// Bytes are only reordered, not divided by alpha, so fromImage() restores the same pixels.
Image Bitmap::toImage() const {
    Image out;
    out.width = width_;
    out.height = height_;
    out.pixels.resize(pixels_.size() * 4);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        uint32_t p = pixels_[i];
        out.pixels[i * 4 + 0] = uint8_t(p >> 16);
        out.pixels[i * 4 + 1] = uint8_t(p >> 8);
        out.pixels[i * 4 + 2] = uint8_t(p);
        out.pixels[i * 4 + 3] = uint8_t(p >> 24);
    }
    return out;
}

Bitmap Bitmap::fromImage(const Image& image) {
    if (image.isEmpty() || image.pixels.size() < size_t(image.width) * size_t(image.height) * 4)
        return {};
    Bitmap out(image.width, image.height);
    for (size_t i = 0; i < out.pixels_.size(); ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        out.pixels_[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return out;
}

}  // namespace mac
