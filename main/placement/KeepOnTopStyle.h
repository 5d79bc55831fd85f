#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cv {

// The look of windows kept on top, as the user sets it: the border, its colour and thickness,
// and the sound when a window is pinned or unpinned. Each is read afresh from the application's
// preferences; a missing or unreadable value reads as its default.
namespace KeepOnTopStyle {

enum class BorderColour : uint8_t { accent, blue, purple, pink, red, orange, yellow, green, graphite };
inline constexpr std::array<BorderColour, 9> allColours = {
    BorderColour::accent, BorderColour::blue,  BorderColour::purple,
    BorderColour::pink,   BorderColour::red,   BorderColour::orange,
    BorderColour::yellow, BorderColour::green, BorderColour::graphite};
std::string_view rawValue(BorderColour colour);
// "Accent colour", else the raw value capitalised.
std::string_view title(BorderColour colour);

// The border's width in points.
enum class Thickness : uint8_t { thin = 2, medium = 4, thick = 6 };
inline constexpr std::array<Thickness, 3> allThicknesses = {Thickness::thin, Thickness::medium,
                                                            Thickness::thick};
std::string_view title(Thickness thickness);

// "keepOnTopBorder", on when missing.
bool showBorder();
void setShowBorder(bool on);
// "keepOnTopColour": the raw value; unknown reads as accent.
BorderColour borderColour();
void setBorderColour(BorderColour colour);
// "keepOnTopThickness": 2 reads as thin, 6 as thick, anything else as medium.
Thickness thickness();
void setThickness(Thickness thickness);
// "keepOnTopSound", on when missing.
bool playSound();
void setPlaySound(bool on);

}  // namespace KeepOnTopStyle

}  // namespace cv
