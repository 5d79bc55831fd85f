#include "main/onboarding/PasteboardImage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "main/core/app/FileURL.h"
#include "platform/ui/ImageData.h"

namespace cv::PasteboardImage {

namespace {

// Whether the bytes begin with the signature of a PNG or a JPEG file.
bool hasPictureSignature(const uint8_t* bytes, size_t size) {
    static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr uint8_t jpeg[] = {0xff, 0xd8, 0xff};
    if (size >= sizeof png && std::equal(std::begin(png), std::end(png), bytes))
        return true;
    return size >= sizeof jpeg && std::equal(std::begin(jpeg), std::end(jpeg), bytes);
}

}  // namespace

Loaded decodeOrRefuse(const std::vector<uint8_t>& bytes) {
    // The size is read from the header first: decoding a picture of a few kilobytes that
    // declares billions of pixels would take the memory and the time of all of them.
    auto size = mac::ImageData::declaredSize(bytes);
    if (!size || size->width == 0 || size->height == 0)
        return {std::nullopt, Refusal::unreadable};
    if (size->pixels() > maxPixels)
        return {std::nullopt, Refusal::tooLarge};
    auto bitmap = mac::ImageData::decode(bytes);
    if (!bitmap || bitmap->empty())
        return {std::nullopt, Refusal::unreadable};
    return {mac::Picture(std::move(*bitmap)), Refusal::unreadable};
}

std::optional<mac::Picture> decode(const std::vector<uint8_t>& bytes) {
    return decodeOrRefuse(bytes).picture;
}

std::optional<Source> fileSource(const std::string& path) {
    // Only a regular file is opened, so a pipe or a device never blocks the caller.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    uint8_t head[8] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    if (!hasPictureSignature(head, size_t(file.gcount())))
        return std::nullopt;
    return Source{std::nullopt, path};
}

std::optional<Source> source(const mac::Pasteboard& pasteboard) {
    Source found;
    if (auto png = pasteboard.data(mac::PasteboardType::png);
        png && hasPictureSignature(png->data(), png->size()))
        found.bytes = std::move(*png);
    if (auto url = pasteboard.string(mac::PasteboardType::fileURL))
        if (auto path = pathOfFileURL(*url))
            if (auto file = fileSource(*path))
                found.path = std::move(file->path);
    if (!found.bytes && !found.path)
        return std::nullopt;
    return found;
}

Loaded load(const Source& source) {
    Loaded loaded;
    if (source.bytes) {
        loaded = decodeOrRefuse(*source.bytes);
        if (loaded.picture)
            return loaded;
    }
    if (source.path) {
        auto bytes = mac::ImageData::readFileBytes(*source.path, maxFileBytes);
        if (!bytes)
            return {std::nullopt, Refusal::unreadable};
        return decodeOrRefuse(*bytes);
    }
    return loaded;
}

std::string_view refusalText(Refusal refusal) {
    switch (refusal) {
        case Refusal::tooLarge:
            return "That picture is too large. Please use one of at most 100 megapixels.";
        case Refusal::unreadable:
            break;
    }
    return "That picture couldn't be read. Please use a PNG or JPEG picture.";
}

}  // namespace cv::PasteboardImage
