#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/ui/Picture.h"

namespace cv {

// Pictures from a pasteboard (the clipboard or a drag) and from files: PNG data, or a file URL
// of a PNG or JPEG picture. TIFF data is listed among the accepted types but has no reader
// here, so it gives no picture.
namespace PasteboardImage {

// The most pixels a picture may declare: a larger one is refused before it is decoded.
inline constexpr uint64_t maxPixels = 100'000'000;
// The longest picture file read.
inline constexpr uint64_t maxFileBytes = 256ull << 20;

// The picture in PNG or JPEG bytes, unless it declares more than `maxPixels`.
std::optional<mac::Picture> decode(const std::vector<uint8_t>& bytes);

std::optional<mac::Picture> read(const mac::Pasteboard& pasteboard);
std::optional<mac::Picture> fromFile(const std::string& path);

}  // namespace PasteboardImage

}  // namespace cv
