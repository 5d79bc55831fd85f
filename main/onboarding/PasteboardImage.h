#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/ui/Picture.h"

namespace cv {

// Pictures from a pasteboard (the clipboard or a drag) and from files: PNG data, or a file URL
// of a PNG or JPEG picture. TIFF data is listed among the accepted types but has no reader
// here, so it gives no picture.
//
// Taking a picture has two steps: `source` notes where it is (cheap, on the main thread), and
// `load` reads and decodes it, which grows with the picture and so runs on a queue.
namespace PasteboardImage {

// The most pixels a picture may declare: a larger one is refused before it is decoded.
inline constexpr uint64_t maxPixels = 100'000'000;
// The longest picture file read.
inline constexpr uint64_t maxFileBytes = 256ull << 20;

// Where a picture is: PNG bytes of a pasteboard, a picture file, or both (the bytes are tried
// first).
struct Source {
    std::optional<std::vector<uint8_t>> bytes;
    std::optional<std::string> path;
};

// Why no picture was made.
enum class Refusal { unreadable, tooLarge };

struct Loaded {
    std::optional<mac::Picture> picture;
    Refusal refusal = Refusal::unreadable;  // meaningful without a picture
};

// The picture in PNG or JPEG bytes, unless it declares more than `maxPixels`.
std::optional<mac::Picture> decode(const std::vector<uint8_t>& bytes);
// The same, saying why when there is no picture.
Loaded decodeOrRefuse(const std::vector<uint8_t>& bytes);

// Where the pasteboard holds a picture: PNG data, or a file URL of a file that begins as a PNG
// or JPEG does. Only a file's first bytes are read; nothing is decoded.
std::optional<Source> source(const mac::Pasteboard& pasteboard);
// A picture file chosen by path, when it begins as a PNG or JPEG file does.
std::optional<Source> fileSource(const std::string& path);
// Reads and decodes the picture; safe on any thread.
Loaded load(const Source& source);

// What the user is told when a picture is refused.
std::string_view refusalText(Refusal refusal);

}  // namespace PasteboardImage

}  // namespace cv
