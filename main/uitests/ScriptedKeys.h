#pragma once

#include <cstdint>

namespace cv::scriptedKeys {

// The modifier flags the scripted tests hold while they press a key, as the event stream
// carries them.
inline constexpr uint64_t none = 0;
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
inline constexpr uint64_t function = 0x800000;
inline constexpr uint64_t controlShift = control | shift;
inline constexpr uint64_t controlOption = control | option;
inline constexpr uint64_t controlOptionShift = control | option | shift;
inline constexpr uint64_t controlCommand = control | command;

}  // namespace cv::scriptedKeys
