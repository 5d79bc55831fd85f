#pragma once

#include <cstdint>
#include <optional>

#include "platform/Geometry.h"

namespace cv {

// The window whose green button lies at a point, while the green-button fix would act on it.
// Until green-button fill is built no window is found, so every click goes on.
inline std::optional<uint32_t> greenButtonWindow(mac::Point) {
    return std::nullopt;
}
inline void fillOrRestore(uint32_t) {}

}  // namespace cv
