#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Preferences.h"
#include "platform/ui/Font.h"

namespace cv {

// The task manager's text: Open Sans from the application's resources at the text size the user
// chose ("taskManagerTextScale"), scaled lengths, and fonts made once per size, weight and digit
// style. Without Open Sans the system font of the same size and weight stands in.
class TMFont {
  public:
    struct Size {
        const char* name;
        double scale;
    };
    // The four text sizes in the order the settings page shows them.
    static const std::vector<Size>& sizes();

    // `fontFolder` holds the Open Sans faces ("OpenSans*.ttf"); registered on first use.
    TMFont(mac::Preferences preferences, std::optional<std::filesystem::path> fontFolder);

    // The chosen scale: 0.9, 1.0, 1.2 or 1.4; anything else reads as 1.0. Read at every call.
    double scale() const;
    // A length times the scale, rounded to whole points (halves away from zero).
    double s(double length) const;
    // The font at a nominal size and weight, its size scaled to the nearest half point.
    mac::Font ui(double size, mac::FontWeight weight = mac::FontWeight::regular);
    // The same with digits of equal width, for columns of figures.
    mac::Font digits(double size, mac::FontWeight weight = mac::FontWeight::regular);
    // Whether the 13-point regular font is Open Sans.
    bool isOpenSans();

    // The value on the font's weight axis for a weight: 300 for light and thinner, 500 medium,
    // 600 semibold, 700 bold, 800 heavy and black, 400 otherwise.
    static int weightAxisValue(mac::FontWeight weight);
    // The point size of a nominal size at a scale: rounded to the nearest half point.
    static double pointSize(double size, double scale);

  private:
    mac::Font make(double size, mac::FontWeight weight, bool digits);
    void registerFaces();

    mac::Preferences preferences_;
    std::optional<std::filesystem::path> fontFolder_;
    bool registered_ = false;
    std::map<std::tuple<double, int, bool>, mac::Font> cache_;
};

}  // namespace cv
