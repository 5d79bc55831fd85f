#pragma once

#include <cstdint>
#include <optional>

#include "platform/Geometry.h"

namespace cv {

// Moving and resizing a window with a modifier drag. This holds what the event tap calls until
// it is built: no drag ever starts.
class GrabMove {
  public:
    enum class Mode : uint8_t { move, resize };

    static std::optional<Mode> mode(uint64_t, bool) { return std::nullopt; }

    bool active() const { return false; }
    bool begin(mac::Point, Mode) { return false; }
    void drag(mac::Point) {}
    void end(mac::Point) {}
};

}  // namespace cv
