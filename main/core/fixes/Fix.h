#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cv {

// One of Corvalen's 27 fixes. The raw value is the case name; it is also the settings key of
// the fix's switch and the key under which its uses are counted.
class Fix {
  public:
    // Declaration order is the order of `allCases`, which the settings window, the status menu,
    // the settings file and the self-test rely on.
    enum Value : uint8_t {
        homeEnd,
        finderCutPaste,
        finderKeys,
        snapping,
        minimiseAll,
        closeQuits,
        windowsShortcuts,
        ctrlAsCommand,
        startKey,
        altTab,
        dragSnap,
        clipboardHistory,
        foldersFirst,
        dockPreviews,
        mouseScroll,
        wheelVolume,
        greenFills,
        sectionDelete,
        snapAssist,
        keepOnTop,
        desktopTopLeft,
        explorerWindows,
        newItem,
        plainPaste,
        dockNewWindow,
        taskManager,
        grabMove,
    };
    static constexpr size_t count = 27;
    static const std::array<Value, count> allCases;

    constexpr Fix(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The fix whose raw value is exactly `raw` (case-sensitive), or nothing.
    static std::optional<Fix> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    // The display name.
    std::string_view name() const;
    // The description shown on the fix's card. Built on every call from the current shortcuts
    // and options, so it always names what the user really has.
    std::string detail() const;
    // Whether the fix is on when nothing is stored.
    bool defaultOn() const;
    // Index in `allCases`.
    constexpr size_t index() const { return value_; }

  private:
    Value value_;
};

inline constexpr std::array<Fix::Value, Fix::count> Fix::allCases = [] {
    std::array<Fix::Value, Fix::count> all{};
    for (size_t i = 0; i < Fix::count; ++i)
        all[i] = static_cast<Fix::Value>(i);
    return all;
}();

}  // namespace cv

template <>
struct std::hash<cv::Fix> {
    size_t operator()(cv::Fix f) const noexcept { return f.index(); }
};
