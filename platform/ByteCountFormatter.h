#pragma once

#include <cstdint>
#include <string>

namespace mac {

// The platform's text for a number of bytes: "Zero KB", "512 bytes", "12 KB", "45.3 MB",
// "1.27 GB". Memory counts in 1,024s, files in 1,000s. Kilobytes show no decimals, megabytes one
// and larger units two, without trailing zeros.
namespace ByteCountFormatter {

enum class CountStyle { file, memory };

// Units the text may use, as bits; `all` lets the formatter choose the largest unit below the
// count.
namespace Unit {
inline constexpr uint32_t bytes = 1;
inline constexpr uint32_t kb = 2;
inline constexpr uint32_t mb = 4;
inline constexpr uint32_t gb = 8;
inline constexpr uint32_t tb = 16;
inline constexpr uint32_t pb = 32;
inline constexpr uint32_t all = 0xFFFF;
}  // namespace Unit

std::string string(uint64_t byteCount, CountStyle style, uint32_t allowedUnits = Unit::all);

}  // namespace ByteCountFormatter

}  // namespace mac
