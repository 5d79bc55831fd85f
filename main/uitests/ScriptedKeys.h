#pragma once

#include <cstdint>

namespace cv::scriptedKeys {

// The modifier flags the scripted tests hold while they press a key, as the event stream
// carries them: Control and Option, and the two with Shift.
inline constexpr uint64_t controlOption = 0xC0000;
inline constexpr uint64_t controlOptionShift = 0xE0000;

}  // namespace cv::scriptedKeys
