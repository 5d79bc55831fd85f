/*
 * Turns a nominal size and weight into a font at the user's text scale. ui() and digits() both go
 * through make(), which scales the size, looks in the cache, registers the font files on the first
 * miss and falls back to the system font. The scale is read from the preferences at each request,
 * so a changed setting yields new cache entries while the old ones stay.
 */
#include "main/taskmanager/TMFont.h"

#include <cmath>

namespace cv {

namespace {

constexpr const char* family = "Open Sans";

}  // namespace

const std::vector<TMFont::Size>& TMFont::sizes() {
    static const std::vector<Size> table = {
        {"Small", 0.9}, {"Medium", 1.0}, {"Large", 1.2}, {"Extra Large", 1.4}};
    return table;
}

TMFont::TMFont(mac::Preferences preferences, std::optional<std::filesystem::path> fontFolder)
    : preferences_(preferences), fontFolder_(std::move(fontFolder)) {}

double TMFont::scale() const {
    double stored = preferences_.number("taskManagerTextScale").value_or(0);
    // The comparison is exact, which works because the settings store a scale taken from this same
    // table.
    for (const Size& size : sizes())
        if (stored == size.scale)
            return stored;
    return 1.0;
}

// At scale 1.2 a length of 28 gives 33.6 and so 34.
double TMFont::s(double length) const {
    return std::round(length * scale());
}

// Doubling before rounding gives half-point steps: 13 at 0.9 is 11.7, doubled 23.4, rounded 23, so
// 11.5 points.
double TMFont::pointSize(double size, double scale) {
    return std::round(size * scale * 2) / 2;
}

int TMFont::weightAxisValue(mac::FontWeight weight) {
    switch (weight) {
        case mac::FontWeight::ultraLight:
        case mac::FontWeight::thin:
        case mac::FontWeight::light:
            return 300;
        case mac::FontWeight::medium:
            return 500;
        case mac::FontWeight::semibold:
            return 600;
        case mac::FontWeight::bold:
            return 700;
        case mac::FontWeight::heavy:
        case mac::FontWeight::black:
            return 800;
        default:
            return 400;
    }
}

mac::Font TMFont::ui(double size, mac::FontWeight weight) {
    return make(size, weight, false);
}

mac::Font TMFont::digits(double size, mac::FontWeight weight) {
    return make(size, weight, true);
}

bool TMFont::isOpenSans() {
    return ui(13).family() == family;
}

void TMFont::registerFaces() {
    if (registered_)
        return;
    // Set before the folder is read, so a missing or unreadable folder is not tried again for each
    // new font.
    registered_ = true;
    if (!fontFolder_)
        return;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(*fontFolder_, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("OpenSans") && name.ends_with(".ttf"))
            mac::Font::registerFile(it->path().string());
    }
}

mac::Font TMFont::make(double size, mac::FontWeight weight, bool digits) {
    const double points = pointSize(size, scale());
    const int axis = weightAxisValue(weight);
    const auto key = std::make_tuple(points, axis, digits);
    if (auto it = cache_.find(key); it != cache_.end())
        return it->second;
    registerFaces();
    // The faces are static (Light to ExtraBold, no Medium): the face of the asked weight is
    // taken, regular for medium as the nearest lighter face.
    const double face = axis == 500 ? 400 : axis;
    std::optional<mac::Font> font = mac::Font::named(family, points, face);
    // The family is checked as well as the result, because a lookup by name may hand back another
    // family.
    if (!font || font->family() != family)
        font = digits ? mac::Font::monospacedDigitSystem(points, weight) : mac::Font::system(points, weight);
    cache_.emplace(key, *font);
    return *font;
}

}  // namespace cv
