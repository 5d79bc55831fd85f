#pragma once

#include <cstdint>

#include "platform/Geometry.h"

namespace cv {

// Snap Assist. This holds what the event tap calls until it is built: its panel never shows.
class SnapAssist {
  public:
    static SnapAssist& shared() {
        static SnapAssist instance;
        return instance;
    }
    bool isShowing() const { return false; }
    bool handleKey(int64_t) { return false; }
    void clicked(mac::Point) {}

  private:
    SnapAssist() = default;
};

}  // namespace cv
