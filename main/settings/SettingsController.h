#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "main/core/fixes/Fix.h"

namespace cv {

// The settings window. This holds what the application uses of it until the window itself is
// built: its pages with their fixes, and the calls that open it, which show nothing yet.
class SettingsController {
  public:
    // The settings pages in sidebar order; the raw value is the page title.
    class Section {
      public:
        enum Value : uint8_t { general, finder, typing, windows, shortcuts, myUsage, update, help, feedback };
        static constexpr size_t count = 9;
        static const std::array<Value, count> allCases;

        constexpr Section(Value v) : value_(v) {}
        constexpr operator Value() const { return value_; }

        std::string_view rawValue() const;
        // The page's fixes in order, its groups flattened; empty for pages without fixes.
        std::vector<Fix> fixes() const;

      private:
        Value value_;
    };

    // Opens the window on `section`, or on the page last shown when none is given.
    void show(std::optional<Section> section = std::nullopt);
    void showForReopen();
    void refreshIfShowing(Section section);

    bool isShowing() const { return false; }
};

inline constexpr std::array<SettingsController::Section::Value, SettingsController::Section::count>
    SettingsController::Section::allCases = {general, finder, typing, windows, shortcuts,
                                             myUsage, update, help,   feedback};

}  // namespace cv
