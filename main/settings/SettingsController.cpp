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

const std::vector<Fix>& SettingsController::Section::fixes() const {
    static const std::array<std::vector<Fix>, count> pages = {{
        {},
        {Fix::finderCutPaste, Fix::finderKeys, Fix::newItem, Fix::explorerWindows, Fix::foldersFirst,
         Fix::desktopTopLeft},
        {Fix::homeEnd, Fix::ctrlAsCommand, Fix::sectionDelete, Fix::mouseScroll, Fix::wheelVolume},
        {Fix::altTab, Fix::dockPreviews, Fix::dockNewWindow, Fix::snapping, Fix::dragSnap, Fix::grabMove,
         Fix::snapAssist, Fix::greenFills, Fix::keepOnTop, Fix::minimiseAll, Fix::closeQuits},
        {Fix::windowsShortcuts, Fix::startKey, Fix::taskManager, Fix::clipboardHistory, Fix::plainPaste},
        {},
        {},
        {},
        {},
    }};
    return pages[value_];
}

SettingsController& SettingsController::shared() {
    static SettingsController instance;
    return instance;
}

void SettingsController::show(std::optional<Section> section) {
    if (section)
        selected_ = *section;
    showing_ = true;
}

void SettingsController::showForReopen() {
    if (showing_)
        return;
    show(Section::general);
}

void SettingsController::refreshIfShowing(Section section) {
    if (showing_ && selected_ == section)
        ++refreshCalls;
}

}  // namespace cv
