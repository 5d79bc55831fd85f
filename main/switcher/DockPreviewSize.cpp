/*
 * Converts the preview size to its stored text and its title, and back from the stored text. Both
 * arrays are indexed by the enum's number, so their order must follow Value, and current() must
 * recognise what setCurrent() writes.
 */
#include "main/switcher/DockPreviewSize.h"

#include "platform/Preferences.h"

namespace cv {

std::string_view DockPreviewSize::rawValue() const {
    static constexpr std::array<std::string_view, 3> raw = {"small", "medium", "large"};
    return raw[value_];
}

std::string_view DockPreviewSize::title() const {
    static constexpr std::array<std::string_view, 3> titles = {"Small", "Medium", "Large"};
    return titles[value_];
}

DockPreviewSize DockPreviewSize::current() {
    const auto stored = mac::Preferences::standard().text(key);
    if (stored == "medium")
        return medium;
    if (stored == "large")
        return large;
    return small;
}

void DockPreviewSize::setCurrent(DockPreviewSize size) {
    mac::Preferences::standard().set(key, size.rawValue());
}

}  // namespace cv
