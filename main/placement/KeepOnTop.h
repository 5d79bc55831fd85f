#pragma once

#include <cstdint>

#include "main/core/keys/PostedEvents.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace cv {

// Keeping windows on top. This holds only what the core uses of it until the feature itself is
// built: its limits, its scroll marker and the calls the menu and the switches make, which do
// nothing yet.
class KeepOnTop {
  public:
    // The most windows pinned at once.
    static constexpr int maxPinned = 3;
    // Written into the source user-data field of scroll events forwarded to a pinned window.
    static constexpr int64_t passedScrollMark = cv::passedScrollMark;

    void unpinAll();
    void toggleFrontWindow();
    bool frontIsPinned() const { return false; }
    // Whether there is a front window that could be pinned.
    static bool hasFrontWindow() { return false; }
    // How many windows are pinned.
    int pins() const { return 0; }
    // Keeps pinned copies in step while the pointer drags.
    void followDrag() {}
    // Moves the pins of a window that modifier-drag moved.
    void windowMoved(const mac::AXElement&, const mac::Rect&) {}
};

}  // namespace cv
