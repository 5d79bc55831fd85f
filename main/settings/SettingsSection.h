#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/core/fixes/Fix.h"

namespace cv {

// The settings pages in sidebar order; the raw value is the page title.
class SettingsSection {
  public:
    enum Value : uint8_t { general, finder, typing, windows, shortcuts, myUsage, update, help, feedback };
    static constexpr size_t count = 9;
    static const std::array<Value, count> allCases;

    // A heading over a card of fixes.
    struct Group {
        std::string_view heading;
        std::vector<Fix> fixes;
    };

    constexpr SettingsSection(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The section titled exactly `title`, or nothing.
    static std::optional<SettingsSection> fromRawValue(std::string_view title);

    std::string_view rawValue() const;
    // The name of the symbol image beside the title in the sidebar.
    std::string_view symbol() const;
    // The page's groups of fixes; none for pages without fixes.
    std::vector<Group> groups() const;
    // The page's fixes in order, its groups flattened.
    std::vector<Fix> fixes() const;
    // The words a search finds the page by, besides its fixes.
    std::string_view keywords() const;
    // Lower-cased: the title, the keywords, and each fix's name and description.
    std::string searchText(const FixDetailFacts& facts = {}) const;
    // Whether the page's row descriptions fold away behind info buttons.
    bool isCollapsible() const;

  private:
    Value value_;
};

inline constexpr std::array<SettingsSection::Value, SettingsSection::count> SettingsSection::allCases = {
    general, finder, typing, windows, shortcuts, myUsage, update, help, feedback};

// Text lower-cased, letters of any script included.
std::string lowerCased(std::string_view text);

}  // namespace cv
