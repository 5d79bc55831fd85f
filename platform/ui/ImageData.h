#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Bitmap.h"

namespace mac {

// Pictures as bytes: the image formats the system reads and writes, and scaling a bitmap the
// way a bitmap context draws an image into a smaller rectangle.
namespace ImageData {

// The pixel size a picture declares in its header, read without decoding it.
struct PixelSize {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t pixels() const { return width * height; }
};
// The size declared by PNG or JPEG bytes; nothing for anything else or a header cut short.
std::optional<PixelSize> declaredSize(const std::vector<uint8_t>& bytes);

// PNG or JPEG bytes (told apart by their signature) as a bitmap; nothing for anything else.
std::optional<Bitmap> decode(const std::vector<uint8_t>& bytes);
// A picture file in one of those formats.
std::optional<Bitmap> readFile(const std::string& path);
// The bytes of a file, at most `maxBytes` of them; nothing when it cannot be read or is longer.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, uint64_t maxBytes);
std::vector<uint8_t> encodePNG(const Bitmap& bitmap);
// JPEG at a compression factor from 0 (smallest) to 1 (best). The colour is written without
// its alpha, as a context without alpha would hold it. Empty on failure.
std::vector<uint8_t> encodeJPEG(const Bitmap& bitmap, double quality);
// The bitmap drawn into `width` × `height` pixels with high-quality interpolation; empty for a
// side of 0 or less.
Bitmap scaled(const Bitmap& bitmap, int width, int height);

}  // namespace ImageData

}  // namespace mac
