#include "main/onboarding/PasteboardImage.h"

#include "main/finder/FinderWindowFolder.h"
#include "platform/ui/ImageData.h"

namespace cv::PasteboardImage {

namespace {

std::optional<mac::Picture> picture(std::optional<mac::Bitmap> bitmap) {
    if (!bitmap || bitmap->empty())
        return std::nullopt;
    return mac::Picture(std::move(*bitmap));
}

}  // namespace

std::optional<mac::Picture> fromFile(const std::string& path) {
    return picture(mac::ImageData::readFile(path));
}

std::optional<mac::Picture> read(const mac::Pasteboard& pasteboard) {
    if (auto png = pasteboard.data(mac::PasteboardType::png))
        if (auto image = picture(mac::ImageData::decode(*png)))
            return image;
    if (auto url = pasteboard.string(mac::PasteboardType::fileURL))
        if (auto path = FinderWindowFolder::pathOfFileURL(*url))
            return fromFile(*path);
    return std::nullopt;
}

}  // namespace cv::PasteboardImage
