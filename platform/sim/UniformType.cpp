/*
 * Maps a file extension to a type identifier through a fixed table, ignoring ASCII case. An
 * extension outside the table gets an identifier built from its own letters, so only an empty one
 * yields nothing.
 */
#include "platform/UniformType.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace mac::UniformType {

namespace {

// The declared types the simulated system knows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> declared = {{
    {"txt", "public.plain-text"},
    {"text", "public.plain-text"},
    {"csv", "public.comma-separated-values-text"},
    {"rtf", "public.rtf"},
    {"md", "net.daringfireball.markdown"},
    {"markdown", "net.daringfireball.markdown"},
    {"docx", "org.openxmlformats.wordprocessingml.document"},
    {"xlsx", "org.openxmlformats.spreadsheetml.sheet"},
    {"pptx", "org.openxmlformats.presentationml.presentation"},
    {"pdf", "com.adobe.pdf"},
    {"png", "public.png"},
    {"html", "public.html"},
    {"json", "public.json"},
}};

}  // namespace

std::optional<std::string> forExtension(const std::string& extension) {
    if (extension.empty())
        return std::nullopt;
    std::string lower = extension;
    // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
    // can be, hence the unsigned parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [ext, type] : declared)
        if (ext == lower)
            return std::string(type);
    // "Foo" gives "dyn.ext.foo", so the case variants of an unknown extension share one type.
    return "dyn.ext." + lower;
}

}  // namespace mac::UniformType
