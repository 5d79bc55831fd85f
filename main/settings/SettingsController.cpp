#include "main/settings/SettingsController.h"

namespace cv {

namespace {
constexpr std::array<std::string_view, SettingsController::Section::count> titles = {
    "General",         "Finder", "Keyboard & Mouse", "Windows", "Shortcuts", "My Usage",
    "Software Update", "Help",   "Feedback"};
}  // namespace

std::string_view SettingsController::Section::rawValue() const {
    return titles[value_];
}

std::vector<Fix> SettingsController::Section::fixes() const {
    switch (value_) {
        case finder:
            return fixesOn(FixPage::finder);
        case typing:
            return fixesOn(FixPage::typing);
        case windows:
            return fixesOn(FixPage::windows);
        case shortcuts:
            return fixesOn(FixPage::shortcuts);
        default:
            return {};
    }
}

void SettingsController::show(std::optional<Section>) {}

void SettingsController::showForReopen() {}

void SettingsController::refreshIfShowing(Section) {}

}  // namespace cv
