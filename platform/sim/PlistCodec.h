#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/PrefValue.h"

namespace mac::sim {

// Property-list files as the preferences store writes and reads them. Reading takes either the
// XML or the binary form; writing makes the binary form unless asked for XML.
enum class PlistFormat { binary, xml };

// The value held by a property list, or nothing when the bytes are not one. Parts of a list that
// have no preferences type (archiver identifiers) are left out; a list nested deeper than a
// preferences file could sensibly hold, or holding a text (value or key) that is not valid UTF-8
// or holds a NUL character, is refused as a whole.
std::optional<PrefValue> decodePlist(std::string_view bytes);

// The bytes of a property list holding `value`, or nothing when it cannot be written: a date the
// format cannot hold, or a text (value or key) that is not valid UTF-8 or holds a NUL character.
// `problem`, when given, receives why a value cannot be written.
std::optional<std::string> encodePlist(const PrefValue& value, PlistFormat format = PlistFormat::binary,
                                       std::string* problem = nullptr);

// Why `encodePlist` would refuse `value`, found without encoding it; nothing when it can be written.
std::optional<std::string> unwritableReason(const PrefValue& value);
// Whether `key` can be written as a dictionary key.
bool isWritableKey(std::string_view key);

}  // namespace mac::sim
