#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "main/core/fixes/Fix.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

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

    // A card around `view` (rounded, hairline border) for windows that are not rebuilt when the
    // appearance changes: its colours follow the application's appearance. The card takes the
    // view's size and sets no width of its own.
    static std::shared_ptr<mac::View> cardBox(std::shared_ptr<mac::View> view);

    // Opens the window on `section`, or on the page last shown when none is given.
    void show(std::optional<Section> section = std::nullopt);
    void showForReopen();
    void refreshIfShowing(Section section);

    bool isShowing() const { return false; }
};

inline constexpr std::array<SettingsController::Section::Value, SettingsController::Section::count>
    SettingsController::Section::allCases = {general, finder, typing, windows, shortcuts,
                                             myUsage, update, help,   feedback};

// The window palette shared by Corvalen's windows.
const mac::Color& cardColour();
const mac::Color& cardBorder();
const mac::Color& headingOrange();

}  // namespace cv
