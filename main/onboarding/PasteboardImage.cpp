#include "main/onboarding/PasteboardImage.h"

#include "main/finder/FinderWindowFolder.h"
#include "platform/ui/ImageData.h"

namespace cv::PasteboardImage {

std::optional<mac::Picture> decode(const std::vector<uint8_t>& bytes) {
    // The size is read from the header first: decoding a picture of a few kilobytes that
    // declares billions of pixels would take the memory and the time of all of them.
    auto size = mac::ImageData::declaredSize(bytes);
    if (!size || size->width == 0 || size->height == 0 || size->pixels() > maxPixels)
        return std::nullopt;
    auto bitmap = mac::ImageData::decode(bytes);
    if (!bitmap || bitmap->empty())
        return std::nullopt;
    return mac::Picture(std::move(*bitmap));
}

std::optional<mac::Picture> fromFile(const std::string& path) {
    auto bytes = mac::ImageData::readFileBytes(path, maxFileBytes);
    return bytes ? decode(*bytes) : std::nullopt;
}

std::optional<mac::Picture> read(const mac::Pasteboard& pasteboard) {
    if (auto png = pasteboard.data(mac::PasteboardType::png))
        if (auto image = decode(*png))
            return image;
    if (auto url = pasteboard.string(mac::PasteboardType::fileURL))
        if (auto path = FinderWindowFolder::pathOfFileURL(*url))
            return fromFile(*path);
    return std::nullopt;
}

}  // namespace cv::PasteboardImage
