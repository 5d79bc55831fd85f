/*
 * Turns the placement options into titles and list positions that a settings view can show and
 * send back. Current values are read through static members of DragSnap and KeepOnTop, so the
 * reads do not touch the stored reference; changes to the border go through that KeepOnTop object.
 * A choose method takes a position in the same list, in the same order, that its matching choices
 * method was built from.
 */
#include "main/placement/PlacementSettings.h"

#include "main/placement/DragSnap.h"
#include "main/placement/KeepOnTop.h"

namespace cv {

namespace {

// The choices of `all` with the case `now` chosen.
template <class Case, class Title>
OptionChoices placementChoices(const std::vector<Case>& all, Case now, Title title) {
    OptionChoices choices;
    for (size_t i = 0; i < all.size(); ++i) {
        choices.titles.push_back(title(all[i]));
        // The loop runs on after a match because the remaining titles are still needed. When `now`
        // is not in `all`, `chosen` keeps its default.
        if (all[i] == now)
            choices.chosen = i;
    }
    return choices;
}

// The case at `index`; the first past the end.
template <class Case>
Case placementCaseAt(const std::vector<Case>& all, size_t index) {
    // With three cases, index 2 gives the last one and index 3 falls back to the first. The list
    // must not be empty, since the fallback reads element 0.
    return all[index < all.size() ? index : 0];
}

}  // namespace

bool PlacementSettings::macOSTilingOn() const {
    return DragSnap::macOSTilingOn();
}

int PlacementSettings::maxPinned() const {
    return KeepOnTop::maxPinned;
}

bool PlacementSettings::showBorder() const {
    return KeepOnTop::showBorder();
}

void PlacementSettings::setShowBorder(bool on) {
    keepOnTop_.setShowBorder(on);
}

OptionChoices PlacementSettings::borderColours() const {
    return placementChoices(KeepOnTop::allColours(), KeepOnTop::borderColour(),
                            [](KeepOnTop::BorderColour c) { return KeepOnTop::title(c); });
}

void PlacementSettings::chooseBorderColour(size_t index) {
    keepOnTop_.setBorderColour(placementCaseAt(KeepOnTop::allColours(), index));
}

OptionChoices PlacementSettings::thicknesses() const {
    return placementChoices(KeepOnTop::allThicknesses(), KeepOnTop::thickness(),
                            [](KeepOnTop::Thickness t) { return KeepOnTop::title(t); });
}

void PlacementSettings::chooseThickness(size_t index) {
    keepOnTop_.setThickness(placementCaseAt(KeepOnTop::allThicknesses(), index));
}

bool PlacementSettings::playSound() const {
    return KeepOnTop::playSound();
}

void PlacementSettings::setPlaySound(bool on) {
    KeepOnTop::setPlaySound(on);
}

}  // namespace cv
