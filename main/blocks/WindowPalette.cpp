#include "main/blocks/WindowPalette.h"

namespace cv {

bool isDark(mac::Appearance appearance) {
    return appearance == mac::Appearance::darkAqua;
}

namespace {

mac::Color palette(mac::RGBA light, mac::RGBA dark) {
    return mac::Color::dynamic([light, dark](mac::Appearance a) { return isDark(a) ? dark : light; });
}

}  // namespace

const mac::Color& pageColour() {
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        return isDark(a) ? mac::Color::windowBackground().resolved(a) : mac::RGBA{0.949, 0.949, 0.957, 1};
    });
    return colour;
}

const mac::Color& cardColour() {
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        if (!isDark(a))
            return mac::RGBA{1, 1, 1, 1};
        // A light veil over the page: enough to show the card, little enough that secondary
        // text on it still reads.
        mac::RGBA q = mac::Color::quaternaryLabel().resolved(a);
        q.a = 0.07;
        return q;
    });
    return colour;
}

const mac::Color& cardBorder() {
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        return isDark(a) ? mac::Color::separator().resolved(a) : mac::RGBA{0.878, 0.878, 0.894, 1};
    });
    return colour;
}

const mac::Color& headingOrange() {
    // 4.5:1 as 11-point text on the pages and cards in light appearance.
    static const mac::Color colour = palette({0.68, 0.31, 0.0, 1}, {1.0, 0.624, 0.039, 1});
    return colour;
}

const mac::Color& optionBackground() {
    static const mac::Color colour = palette({0.969, 0.969, 0.976, 1}, {0, 0, 0, 0.22});
    return colour;
}

}  // namespace cv
