#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cv {

// How big the window pictures above the Dock are: the option "dockPreviewSize", holding the
// raw value; anything but "medium" or "large" reads as small.
class DockPreviewSize {
  public:
    enum Value : uint8_t { small, medium, large };
    static constexpr std::array<Value, 3> allCases = {small, medium, large};
    static constexpr std::string_view key = "dockPreviewSize";

    constexpr DockPreviewSize(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    std::string_view rawValue() const;
    // "Small", "Medium" or "Large".
    std::string_view title() const;

    static DockPreviewSize current();
    static void setCurrent(DockPreviewSize size);

  private:
    Value value_;
};

}  // namespace cv
