/*
 * Reads and writes the border and sound options straight through the application's preferences,
 * keeping no copy of its own. Colours are stored as text and thickness as a number; a read turns
 * the stored form back into an enumerator and settles on a default when it recognises nothing.
 */
#include "main/placement/KeepOnTopStyle.h"

#include "platform/Preferences.h"

namespace cv::KeepOnTopStyle {

namespace {

// Indexed by BorderColour's value, so the order must follow the enumeration: graphite is 8, the
// last entry. Preferences hold these strings; after a rename, a choice stored under the old string
// reads as accent.
constexpr std::array<std::string_view, 9> rawColours = {"accent", "blue",   "purple", "pink",    "red",
                                                        "orange", "yellow", "green",  "graphite"};
constexpr std::array<std::string_view, 9> colourTitles = {
    "Accent colour", "Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green", "Graphite"};

mac::Preferences defaults() {
    return mac::Preferences::standard();
}

}  // namespace

std::string_view rawValue(BorderColour colour) {
    return rawColours[static_cast<size_t>(colour)];
}

std::string_view title(BorderColour colour) {
    return colourTitles[static_cast<size_t>(colour)];
}

std::string_view title(Thickness thickness) {
    switch (thickness) {
        case Thickness::thin:
            return "Thin";
        case Thickness::thick:
            return "Thick";
        default:
            return "Medium";
    }
}

bool showBorder() {
    return defaults().boolean("keepOnTopBorder").value_or(true);
}

void setShowBorder(bool on) {
    defaults().set("keepOnTopBorder", on);
}

BorderColour borderColour() {
    const auto stored = defaults().text("keepOnTopColour");
    for (BorderColour c : allColours)
        if (stored == rawValue(c))
            return c;
    return BorderColour::accent;
}

void setBorderColour(BorderColour colour) {
    defaults().set("keepOnTopColour", rawValue(colour));
}

Thickness thickness() {
    const auto stored = defaults().integer("keepOnTopThickness");
    if (stored == 2)
        return Thickness::thin;
    if (stored == 6)
        return Thickness::thick;
    return Thickness::medium;
}

void setThickness(Thickness value) {
    // Stores the enumerator's own number, so thick goes in as 6, the value thickness() tests for.
    defaults().set("keepOnTopThickness", int64_t(static_cast<int>(value)));
}

bool playSound() {
    return defaults().boolean("keepOnTopSound").value_or(true);
}

void setPlaySound(bool on) {
    defaults().set("keepOnTopSound", on);
}

}  // namespace cv::KeepOnTopStyle
