/*
 * Keeps a colour either as one fixed RGBA value or as a shared function from appearance to RGBA,
 * and turns it into numbers only when it is resolved. The system colours at the end go through
 * lightDark and so through dynamic, which leaves the choice between their two values open until
 * resolved() is given an appearance or reads the current drawing one.
 */
#include "platform/ui/Color.h"

namespace mac {

Color Color::dynamic(std::function<RGBA(Appearance)> provider) {
    Color c;
    c.provider_ = std::make_shared<std::function<RGBA(Appearance)>>(std::move(provider));
    return c;
}

Color Color::lightDark(RGBA light, RGBA dark) {
    // Any appearance other than darkAqua takes the light value.
    return dynamic([light, dark](Appearance a) { return a == Appearance::darkAqua ? dark : light; });
}

RGBA Color::resolved(Appearance a) const {
    return provider_ ? (*provider_)(a) : fixed_;
}

// The answer holds for the appearance current at this call, so a resolved value kept across a
// change of appearance would be out of date.
RGBA Color::resolved() const {
    return resolved(DrawingAppearance::current());
}

// The alpha replaces the colour's own instead of multiplying it: label() with alpha 0.5 resolves
// to 0.5, not 0.425.
Color Color::withAlpha(double alpha) const {
    if (!provider_) {
        RGBA v = fixed_;
        v.a = alpha;
        return Color(v);
    }
    // The lambda shares ownership of the provider and does not capture this, so the new colour
    // still resolves after the original is gone, and still follows the appearance.
    auto provider = provider_;
    return dynamic([provider, alpha](Appearance a) {
        RGBA v = (*provider)(a);
        v.a = alpha;
        return v;
    });
}

// The system colours' light and dark values, close to the Mac's.
Color Color::label() {
    return lightDark({0, 0, 0, 0.85}, {1, 1, 1, 0.85});
}
Color Color::secondaryLabel() {
    return lightDark({0, 0, 0, 0.5}, {1, 1, 1, 0.55});
}
Color Color::tertiaryLabel() {
    return lightDark({0, 0, 0, 0.26}, {1, 1, 1, 0.25});
}
Color Color::quaternaryLabel() {
    return lightDark({0, 0, 0, 0.1}, {1, 1, 1, 0.1});
}
Color Color::placeholderText() {
    return lightDark({0, 0, 0, 0.25}, {1, 1, 1, 0.25});
}
Color Color::separator() {
    return lightDark({0, 0, 0, 0.1}, {1, 1, 1, 0.1});
}
Color Color::windowBackground() {
    return lightDark({0.925, 0.925, 0.925, 1}, {0.196, 0.196, 0.196, 1});
}
Color Color::controlBackground() {
    return lightDark({1, 1, 1, 1}, {0.118, 0.118, 0.118, 1});
}
Color Color::textBackground() {
    return lightDark({1, 1, 1, 1}, {0.118, 0.118, 0.118, 1});
}
Color Color::text() {
    return lightDark({0, 0, 0, 1}, {1, 1, 1, 1});
}
Color Color::controlAccent() {
    return lightDark({0, 0.478, 1, 1}, {0.04, 0.518, 1, 1});
}
Color Color::selectedContent() {
    return lightDark({0, 0.392, 0.882, 1}, {0, 0.349, 0.82, 1});
}
Color Color::link() {
    return lightDark({0, 0.408, 0.855, 1}, {0.255, 0.612, 1, 1});
}
Color Color::systemRed() {
    return lightDark({1, 0.231, 0.188, 1}, {1, 0.271, 0.227, 1});
}
Color Color::systemGreen() {
    return lightDark({0.204, 0.78, 0.349, 1}, {0.188, 0.82, 0.345, 1});
}
Color Color::systemOrange() {
    return lightDark({1, 0.584, 0, 1}, {1, 0.624, 0.039, 1});
}
Color Color::systemYellow() {
    return lightDark({1, 0.8, 0, 1}, {1, 0.839, 0.039, 1});
}
Color Color::systemBlue() {
    return lightDark({0, 0.478, 1, 1}, {0.039, 0.518, 1, 1});
}
Color Color::systemGray() {
    return lightDark({0.557, 0.557, 0.576, 1}, {0.557, 0.557, 0.576, 1});
}
Color Color::systemPurple() {
    return lightDark({0.686, 0.322, 0.871, 1}, {0.749, 0.353, 0.949, 1});
}
Color Color::unemphasizedSelectedContentBackground() {
    return lightDark({0.863, 0.863, 0.863, 1}, {0.275, 0.275, 0.275, 1});
}

}  // namespace mac
