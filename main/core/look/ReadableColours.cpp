/*
 * Each function keeps one light and dark pair in a local static, built on its first call and
 * returned by reference, so callers share a single object.
 */
#include "main/core/look/ReadableColours.h"

namespace cv::ReadableColours {

const mac::Color& done() {
    static const mac::Color colour = mac::Color::lightDark({0.11, 0.50, 0.22, 1}, {0.19, 0.82, 0.35, 1});
    return colour;
}

const mac::Color& accentSymbol() {
    static const mac::Color colour = mac::Color::lightDark({0.04, 0.42, 0.81, 1}, {0.35, 0.62, 1.0, 1});
    return colour;
}

const mac::Color& secondarySymbol() {
    static const mac::Color colour = mac::Color::lightDark({0.40, 0.40, 0.42, 1}, {0.66, 0.66, 0.68, 1});
    return colour;
}

const mac::Color& secondaryText() {
    // Black or white with alpha, not a fixed grey, so the background shows through: 0.6 black over
    // white gives a grey of 0.4.
    static const mac::Color colour = mac::Color::lightDark({0, 0, 0, 0.6}, {1, 1, 1, 0.62});
    return colour;
}

const mac::Color& warning() {
    static const mac::Color colour = mac::Color::lightDark({0.60, 0.28, 0.0, 1}, {1.0, 0.62, 0.04, 1});
    return colour;
}

}  // namespace cv::ReadableColours
