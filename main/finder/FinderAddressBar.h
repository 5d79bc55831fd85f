#pragma once

#include <cstdint>
#include <optional>

#include "main/core/keys/AddressBar.h"
#include "platform/Events.h"
#include "platform/Geometry.h"

namespace cv {

// The address bar over Finder and over open and save panels. This holds what the event tap
// calls until it is built: the bar never shows, so it takes no key and finds no window to lie
// over.
class FinderAddressBar : public AddressBar {
  public:
    bool forward(const mac::Event&) override { return false; }
    bool showOverFinder() override { return false; }
    std::optional<mac::Rect> fileDialog(int32_t) override { return std::nullopt; }
    void showOverPanel(mac::Rect, int32_t) override {}
};

}  // namespace cv
