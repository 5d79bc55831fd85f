/*
 * Turns a path into bookmark bytes and back: `create` writes the header and the path, and
 * `resolve` expects the same layout and gives the path while something exists there. Only the path
 * is stored, so an item moved elsewhere is not found.
 */
#include "platform/Bookmark.h"

#include <filesystem>
#include <string_view>

#include "platform/Utf8.h"

namespace mac::Bookmark {

namespace {

// The simulated bookmark: this header, then the item's absolute path in UTF-8.
constexpr std::string_view header = "corvalen-sim-bookmark\n";

}  // namespace

std::optional<std::vector<uint8_t>> create(const std::string& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::exists(absolute, ec))
        return std::nullopt;
    // Normalizing works on the text alone: /a/b/../c is stored as /a/c, without following links.
    const std::string text = std::string(header) + absolute.lexically_normal().string();
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::optional<std::string> resolve(const std::vector<uint8_t>& data) {
    const std::string text(data.begin(), data.end());
    if (!text.starts_with(header))
        return std::nullopt;
    std::string path = text.substr(header.size());
    std::error_code ec;
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || !isValidUtf8(path) ||
        !std::filesystem::exists(path, ec))
        return std::nullopt;
    return path;
}

}  // namespace mac::Bookmark
