#include "main/core/look/BrandFont.h"

#include <optional>
#include <string>

#include "platform/Bundle.h"

namespace cv {

namespace {

// The family of the application's font file, registered with the system the first time it is
// asked for; nothing when the file is missing or cannot be registered.
std::optional<std::string> registeredFamily() {
    auto path = mac::Bundle::main().pathForResource("BrandFont", "ttf");
    if (!path || !mac::Font::registerFile(path->string()))
        return std::nullopt;
    auto families = mac::Font::familiesInFile(path->string());
    if (families.empty())
        return std::nullopt;
    return families.front();
}

}  // namespace

namespace BrandFont {

mac::Font title(double size, double weight) {
    if (const auto family = registeredFamily())
        if (auto font = mac::Font::named(*family, size, weight); font && font->family() == *family)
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

const mac::Color& brandBlue() {
    static const mac::Color blue(0.04, 0.42, 0.81, 1);
    return blue;
}

}  // namespace cv
