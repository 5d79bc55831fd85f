#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/Appearance.h"

namespace cv {

// The user's choice of light, dark or automatic appearance for Corvalen's windows, stored as
// its raw value under "appearance".
class AppAppearance {
  public:
    enum Value : uint8_t { automatic, light, dark };
    static constexpr std::array<Value, 3> allCases = {automatic, light, dark};
    static constexpr std::string_view key = "appearance";

    constexpr AppAppearance(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // "auto", "light" or "dark".
    std::string_view rawValue() const;
    std::string_view title() const;
    // The toolkit appearance the choice sets: none for automatic, which follows the system.
    std::optional<mac::Appearance> nsAppearance() const;
    static std::optional<AppAppearance> fromRawValue(std::string_view raw);

    // The stored choice; missing or unknown reads as automatic.
    static AppAppearance current();
    // Stores the choice and applies it.
    static void setCurrent(AppAppearance appearance);
    // Gives the application the chosen appearance; automatic follows the system.
    static void apply();

  private:
    Value value_;
};

}  // namespace cv
