#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// The settings pages that list fixes, in sidebar order.
enum class FixPage : uint8_t { finder, typing, windows, shortcuts };

// Options of other features that some fixes' descriptions speak of.
struct FixDetailFacts {
    // The system's own edge tiling is on.
    bool macOSTiling = true;
    // The desktop is kept sorted all the time, not only new icons placed.
    bool desktopAutoArrange = false;
    // The most windows kept on top at once.
    int keepOnTopLimit = 3;
};

// One of Corvalen's fixes. The raw value is the case name; it is also the settings key of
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
    static constexpr size_t count = grabMove + 1;
    static const std::array<Value, count> allCases;

    constexpr Fix(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The fix whose raw value is exactly `raw` (case-sensitive), or nothing.
    static std::optional<Fix> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    // The display name.
    std::string_view name() const;
    // The description shown on the fix's card. Built on every call from the current shortcuts
    // and the options in `facts`, so it always names what the user really has.
    std::string detail(const FixDetailFacts& facts = {}) const;
    // Whether the fix is on when nothing is stored.
    bool defaultOn() const;
    // How its uses are told ("used Home and End"), and whether the number of uses follows.
    std::string_view usagePhrase() const;
    bool usagePhraseTakesCount() const;
    // The settings page that lists it.
    FixPage page() const;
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

// A page's title in the settings window and the status menu.
std::string_view pageTitle(FixPage page);
// The fixes a page lists, in their order there.
std::vector<Fix> fixesOn(FixPage page);

}  // namespace cv

template <>
struct std::hash<cv::Fix> {
    size_t operator()(cv::Fix f) const noexcept { return f.index(); }
};
