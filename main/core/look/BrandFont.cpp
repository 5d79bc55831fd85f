#include "main/core/look/BrandFont.h"

#include <optional>
#include <string>

#include "platform/Bundle.h"

namespace cv {

namespace {

constexpr const char* family = "Gabarito";

// Registers the application's font file with the system the first time it is asked for; false
// when the file is missing or cannot be registered.
bool registered() {
    auto path = mac::Bundle::main().pathForResource(family, "ttf");
    return path && mac::Font::registerFile(path->string());
}

}  // namespace

namespace BrandFont {

mac::Font title(double size, double weight) {
    if (registered())
        if (auto font = mac::Font::named(family, size, weight); font && font->family() == family)
            return *font;
    return mac::Font::system(size, mac::FontWeight::bold);
}

mac::AttributedString name(double size) {
    mac::Font font = title(size, 800);
    mac::AttributedString text("Corval", {font, mac::Color::label()});
    text.append("en", {font, corvalenBlue()});
    return text;
}

const mac::Color& corvalenBlue() {
    static const mac::Color blue(26.0 / 255, 140.0 / 255, 255.0 / 255, 1);
    return blue;
}

}  // namespace BrandFont

const mac::Color& readableLink() {
    static const mac::Color colour = mac::Color::lightDark({0.0, 0.33, 0.72, 1}, {0.74, 0.87, 1.0, 1});
    return colour;
}

const mac::Color& brandBlue() {
    static const mac::Color blue(0.04, 0.42, 0.81, 1);
    return blue;
}

}  // namespace cv
