#pragma once

#include "platform/Geometry.h"

namespace cv {

// Window previews above the Dock. This holds what the event tap calls until the previews are
// built: no panel shows, so nothing is taken.
class DockPreviews {
  public:
    bool isShowing() const { return false; }
    void mouseMoved(mac::Point) {}
    // Closes the panel when the click lies outside it.
    void clicked(mac::Point) {}
    // Presses the application icon at `index` of the Dock; nothing when there are fewer.
    void openDockApp(int) {}
};

}  // namespace cv
