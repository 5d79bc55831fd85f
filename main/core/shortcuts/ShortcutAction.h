#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "main/core/fixes/Fix.h"
#include "main/core/shortcuts/Shortcut.h"

namespace cv {

// One of the 17 actions a keyboard shortcut can start. Each belongs to one fix and has a
// built-in default shortcut; the raw value is the case name.
class ShortcutAction {
  public:
    enum Value : uint8_t {
        snapLeft,
        snapRight,
        snapUp,
        snapDown,
        otherScreenLeft,
        otherScreenRight,
        minimiseAll,
        keepOnTop,
        clipboardHistory,
        openFinder,
        lockScreen,
        taskView,
        emoji,
        snip,
        taskManager,
        newItem,
        plainPaste,
    };
    static constexpr size_t count = 17;
    static const std::array<Value, count> allCases;

    constexpr ShortcutAction(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    static std::optional<ShortcutAction> fromRawValue(std::string_view raw);
    // The actions that belong to `fix`, in declaration order.
    static std::vector<ShortcutAction> under(Fix fix);

    std::string_view rawValue() const;
    std::string_view title() const;
    Fix fix() const;
    Shortcut defaultShortcut() const;
    constexpr size_t index() const { return value_; }

  private:
    Value value_;
};

inline constexpr std::array<ShortcutAction::Value, ShortcutAction::count> ShortcutAction::allCases = [] {
    std::array<ShortcutAction::Value, ShortcutAction::count> all{};
    for (size_t i = 0; i < ShortcutAction::count; ++i)
        all[i] = static_cast<ShortcutAction::Value>(i);
    return all;
}();

}  // namespace cv
