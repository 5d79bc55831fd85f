#pragma once

#include <optional>
#include <string_view>

#include "platform/PrefValue.h"

namespace mac::sim {

// Reads the binary form of a property list ("bplist00") with every offset, length and reference
// checked against the bytes, so a damaged or hostile file gives nothing rather than a crash. Dates
// come as the seconds from 2001-01-01 that the file holds, passed through `date` (which turns them
// into what a write and a read give back). Archiver identifiers and nulls are left out; a text that
// is not valid UTF-8 or holds a NUL, a key that is not a text, a reference back to an object being
// read, nesting deeper than `maxDepth` or more than `maxObjects` values read refuse the list whole.
struct BinaryPlistLimits {
    int maxDepth = 64;
    size_t maxObjects = size_t{1} << 18;
};
std::optional<PrefValue> readBinaryPlist(std::string_view bytes, Date (*date)(double sinceReference),
                                         BinaryPlistLimits limits = {});

}  // namespace mac::sim
