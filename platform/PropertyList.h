#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/PrefValue.h"

namespace mac {

// The system's property-list reader: XML and binary property lists into values.
namespace PropertyList {

// The value a property list holds; nothing when the bytes are not one.
std::optional<PrefValue> decode(std::string_view bytes);

// The value of the property-list file at `path`, read only when it is a regular file (a link to
// one is followed) of at most `maxBytes`: a FIFO, device or folder, a larger file, a missing or
// unreadable one or bytes that are no property list give nothing, and reading never blocks.
std::optional<PrefValue> readFile(const std::filesystem::path& path, uint64_t maxBytes);

}  // namespace PropertyList

}  // namespace mac
