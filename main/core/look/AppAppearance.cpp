/*
 * Converts the appearance choice between its enum value, stored text and toolkit appearance. The
 * preference is the only stored state, and applying always reads it back.
 */
#include "main/core/look/AppAppearance.h"

#include "platform/Preferences.h"

namespace cv {

namespace {
// Both tables are indexed by Value, so their order must follow the enum: dark is 2 and finds
// "dark".
constexpr std::array<std::string_view, 3> raws = {"auto", "light", "dark"};
constexpr std::array<std::string_view, 3> titles = {"Auto", "Light", "Dark"};
}  // namespace

std::string_view AppAppearance::rawValue() const {
    return raws[value_];
}

std::string_view AppAppearance::title() const {
    return titles[value_];
}

std::optional<AppAppearance> AppAppearance::fromRawValue(std::string_view raw) {
    // The match is exact, so "Dark" finds nothing.
    for (Value v : allCases)
        if (raws[v] == raw)
            return AppAppearance(v);
    return std::nullopt;
}

AppAppearance AppAppearance::current() {
    auto stored = mac::Preferences::standard().text(key);
    if (!stored)
        return automatic;
    return fromRawValue(*stored).value_or(automatic);
}

void AppAppearance::setCurrent(AppAppearance appearance) {
    // Must come before apply, which would otherwise read the previous choice.
    mac::Preferences::standard().set(key, appearance.rawValue());
    apply();
}

std::optional<mac::Appearance> AppAppearance::nsAppearance() const {
    switch (value_) {
        case light:
            return mac::Appearance::aqua;
        case dark:
            return mac::Appearance::darkAqua;
        case automatic:
            break;
    }
    // Automatic ends here: an empty result sets no appearance of the application's own.
    return std::nullopt;
}

void AppAppearance::apply() {
    mac::AppearanceCenter::setApplication(current().nsAppearance());
}

}  // namespace cv
