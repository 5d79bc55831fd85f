#pragma once

#include <cstdint>
#include <optional>

#include "platform/Events.h"
#include "platform/Geometry.h"

namespace cv {

// The address bar that Finder's keys open over Finder's window or over another application's
// open or save panel. The Finder subsystem provides it; without one the keys fall back to
// Finder's own Go to Folder.
class AddressBar {
  public:
    virtual ~AddressBar() = default;
    // Whether the bar shows: the tap reads it on every key, without a call.
    bool isShowing() const { return isShowing_; }
    // While the bar shows, takes the key event (down or up) and answers true.
    virtual bool forward(const mac::Event& event) = 0;
    // Lays the bar over Finder's front window; false when there is none.
    virtual bool showOverFinder() = 0;
    // The frame of that application's open or save panel, or nothing.
    virtual std::optional<mac::Rect> fileDialog(int32_t pid) = 0;
    // Lays the bar over another application's open or save panel.
    virtual void showOverPanel(mac::Rect panel, int32_t pid) = 0;

  protected:
    bool isShowing_ = false;
};

}  // namespace cv
