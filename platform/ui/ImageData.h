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

// PNG or JPEG bytes (told apart by their signature) as a bitmap; nothing for anything else.
std::optional<Bitmap> decode(const std::vector<uint8_t>& bytes);
// A picture file in one of those formats.
std::optional<Bitmap> readFile(const std::string& path);
std::vector<uint8_t> encodePNG(const Bitmap& bitmap);
// JPEG at a compression factor from 0 (smallest) to 1 (best). The colour is written without
// its alpha, as a context without alpha would hold it. Empty on failure.
std::vector<uint8_t> encodeJPEG(const Bitmap& bitmap, double quality);
// The bitmap drawn into `width` × `height` pixels with high-quality interpolation; empty for a
// side of 0 or less.
Bitmap scaled(const Bitmap& bitmap, int width, int height);

}  // namespace ImageData

}  // namespace mac
