/*
 * Each function builds its light and dark colour pair on the first call and then returns that same
 * object.
 */
#include "main/onboarding/FeedbackColours.h"

namespace cv {

const mac::Color& fieldFill() {
    static const mac::Color colour = mac::Color::lightDark({1, 1, 1, 1}, {1, 1, 1, 0.11});
    return colour;
}

const mac::Color& fieldBorder() {
    static const mac::Color colour = mac::Color::lightDark({0.78, 0.78, 0.80, 1}, {1, 1, 1, 0.20});
    return colour;
}

}  // namespace cv
