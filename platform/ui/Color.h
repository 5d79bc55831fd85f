#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Appearance.h"

namespace mac {

// Red, green, blue and alpha in sRGB, each 0 to 1, not premultiplied.
struct RGBA {
    double r = 0, g = 0, b = 0, a = 1;
    bool operator==(const RGBA&) const = default;
};

// A colour. A fixed colour has one value; a dynamic colour (the system colours, a palette with a
// light and a dark value) is resolved each time it is used, for the appearance in force then.
class Color {
  public:
    Color() = default;  // clear
    Color(double r, double g, double b, double a = 1) : fixed_{r, g, b, a} {}
    explicit Color(RGBA v) : fixed_(v) {}
    static Color white(double white, double alpha = 1) { return Color(white, white, white, alpha); }
    static Color dynamic(std::function<RGBA(Appearance)> provider);
    static Color lightDark(RGBA light, RGBA dark);

    // The value for an appearance, or for the current drawing appearance.
    RGBA resolved(Appearance a) const;
    RGBA resolved() const;
    bool isDynamic() const { return provider_ != nullptr; }
    // The same colour with its alpha replaced (resolved lazily for dynamic colours).
    Color withAlpha(double alpha) const;

    // System colours.
    static Color clear() { return Color(0, 0, 0, 0); }
    static Color black() { return Color(0, 0, 0, 1); }
    static Color whiteColor() { return Color(1, 1, 1, 1); }
    static Color label();
    static Color secondaryLabel();
    static Color tertiaryLabel();
    static Color quaternaryLabel();
    static Color placeholderText();
    static Color separator();
    static Color windowBackground();
    static Color controlBackground();
    static Color textBackground();
    static Color text();
    static Color controlAccent();
    static Color selectedContent();
    static Color link();
    static Color systemRed();
    static Color systemGreen();
    static Color systemOrange();
    static Color systemYellow();
    static Color systemBlue();
    static Color systemGray();
    static Color systemPurple();
    // The background of selected content in a view that does not have the key focus.
    static Color unemphasizedSelectedContentBackground();

  private:
    RGBA fixed_{0, 0, 0, 0};
    std::shared_ptr<std::function<RGBA(Appearance)>> provider_;
};

}  // namespace mac
