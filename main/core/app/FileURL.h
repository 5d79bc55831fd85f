#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv {

// The value of a hexadecimal digit, or -1.
inline int fileURLHexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path without its trailing "/"s; a lone "/" stays.
inline std::string fileURLWithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The file path of a "file://" URL text ("file:///path" or "file://localhost/path"), percent
// escapes decoded, query and fragment dropped, without a trailing "/" ("/" for the disk's root);
// nothing for any other text or for a path holding a NUL.
inline std::optional<std::string> pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!url.starts_with(scheme))
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    // "file:///path" or "file://localhost/path".
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    std::string path;
    for (size_t i = slash; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '?' || c == '#')
            break;
        if (c == '%' && i + 2 < rest.size() && fileURLHexValue(rest[i + 1]) >= 0 &&
            fileURLHexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(fileURLHexValue(rest[i + 1]) * 16 + fileURLHexValue(rest[i + 2]));
            i += 2;
        } else {
            path += c;
        }
    }
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return fileURLWithoutTrailingSlash(path);
}

}  // namespace cv
