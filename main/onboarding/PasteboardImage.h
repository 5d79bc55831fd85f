#pragma once

#include <optional>
#include <string>

#include "platform/Pasteboard.h"
#include "platform/ui/Picture.h"

namespace cv {

// Pictures from a pasteboard (the clipboard or a drag) and from files: PNG data, or a file URL
// of a PNG or JPEG picture. TIFF data is listed among the accepted types but has no reader
// here, so it gives no picture.
namespace PasteboardImage {

std::optional<mac::Picture> read(const mac::Pasteboard& pasteboard);
std::optional<mac::Picture> fromFile(const std::string& path);

}  // namespace PasteboardImage

}  // namespace cv
