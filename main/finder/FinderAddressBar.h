#pragma once

#include <cstdint>
#include <optional>

#include "platform/Events.h"
#include "platform/Geometry.h"

namespace cv {

// The address bar over Finder and over open and save panels. This holds what the event tap
// calls until it is built: the bar never shows, so it takes no key and `show` finds no window.
class FinderAddressBar {
  public:
    static FinderAddressBar& shared();

    // While the bar shows, takes the key and gives true.
    bool forward(const mac::Event&) { return false; }
    // Lays the bar over Finder's front window; false when there is none.
    bool show() {
        ++showCalls;
        return false;
    }
    // Lays the bar over another application's open or save panel.
    void show(mac::Rect, int32_t) { ++panelShowCalls; }
    // The frame of that application's open or save panel, or nothing.
    static std::optional<mac::Rect> fileDialog(int32_t) { return std::nullopt; }

    int showCalls = 0;
    int panelShowCalls = 0;

  private:
    FinderAddressBar() = default;
};

}  // namespace cv
