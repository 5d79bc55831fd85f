#pragma once

#include <cstdint>

#include "platform/Geometry.h"

namespace cv {

// Snap Assist. This holds what the event tap calls until it is built: its panel never shows.
class SnapAssist {
  public:
    bool isShowing() const { return false; }
    bool handleKey(int64_t) { return false; }
    void clicked(mac::Point) {}
};

}  // namespace cv
