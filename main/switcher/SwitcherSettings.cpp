/*
 * Passes option reads and writes through to static functions of the switcher, the live previews
 * and the Dock previews, and keeps no copy of its own.
 */
#include "main/switcher/SwitcherSettings.h"

#include "main/switcher/DockPreviews.h"
#include "main/switcher/LivePreviews.h"
#include "main/switcher/WindowSwitcher.h"

namespace cv {

bool SwitcherSettings::typeToSearch() const {
    return WindowSwitcher::typeToSearch();
}

void SwitcherSettings::setTypeToSearch(bool on) {
    WindowSwitcher::setTypeToSearch(on);
}

bool SwitcherSettings::animates() const {
    return WindowSwitcher::animates();
}

void SwitcherSettings::setAnimates(bool on) {
    WindowSwitcher::setAnimates(on);
}

bool SwitcherSettings::livePreviews() const {
    return LivePreviews::enabled();
}

void SwitcherSettings::setLivePreviews(bool on) {
    LivePreviews::setEnabled(on);
}

size_t SwitcherSettings::maxLive() const {
    return LivePreviews::maxLive;
}

// Titles follow the order of allSizes(), so the index of a title is what chooseDockPreviewSize()
// takes back.
OptionChoices SwitcherSettings::dockPreviewSizes() const {
    OptionChoices choices;
    const auto& sizes = DockPreviews::allSizes();
    for (size_t i = 0; i < sizes.size(); ++i) {
        choices.titles.push_back(DockPreviews::title(sizes[i]));
        if (sizes[i] == DockPreviews::size())
            choices.chosen = i;
    }
    return choices;
}

void SwitcherSettings::chooseDockPreviewSize(size_t index) {
    const auto& sizes = DockPreviews::allSizes();
    // An index past the end falls back to entry 0: with three sizes, 3 picks the first. The list
    // must therefore never be empty.
    DockPreviews::setSize(sizes[index < sizes.size() ? index : 0]);
}

}  // namespace cv
