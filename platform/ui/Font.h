#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mac {

// Font weights on the OpenType scale.
enum class FontWeight : int {
    ultraLight = 100,
    thin = 200,
    light = 300,
    regular = 400,
    medium = 500,
    semibold = 600,
    bold = 700,
    heavy = 800,
    black = 900
};

// A font: a family at a size and weight. The system font and fonts registered from files are
// measured and drawn by the platform's text engine.
class Font {
  public:
    Font() = default;  // the regular system font at the standard size
    static Font system(double size, FontWeight weight = FontWeight::regular);
    // The system font with digits of equal width, for figures that change while shown.
    static Font monospacedDigitSystem(double size, FontWeight weight = FontWeight::regular);
    static Font monospaced(double size, FontWeight weight = FontWeight::regular);
    // A font of an installed or registered family; `weightAxis` sets the font's weight axis
    // (wght) where the family has one. Empty when the system has no such family.
    static std::optional<Font> named(const std::string& family, double size,
                                     std::optional<double> weightAxis = std::nullopt);
    // Makes the fonts of a font file available to this process. False when the file is missing
    // or not a font.
    static bool registerFile(const std::string& path);
    // The families of the fonts in a file registered by `registerFile`; empty for a file that
    // was not registered.
    static std::vector<std::string> familiesInFile(const std::string& path);

    static double systemFontSize() { return 13; }
    static double smallSystemFontSize() { return 11; }
    static double labelFontSize() { return 10; }
    static double menuFontSize() { return 14; }

    const std::string& family() const { return family_; }
    double pointSize() const { return size_; }
    FontWeight weight() const { return weight_; }
    bool isSystemFont() const { return system_; }
    bool hasMonospacedDigits() const { return monospacedDigits_; }
    std::optional<double> weightAxis() const { return weightAxis_; }

    Font withSize(double size) const;
    Font withWeight(FontWeight weight) const;

    // Metrics, in points.
    double ascender() const;
    double descender() const;  // positive, below the baseline
    double lineHeight() const;

    bool operator==(const Font&) const = default;

  private:
    std::string family_ = "System";
    double size_ = 13;
    FontWeight weight_ = FontWeight::regular;
    bool system_ = true;
    bool monospacedDigits_ = false;
    bool monospaced_ = false;
    std::optional<double> weightAxis_;

    friend struct FontAccess;
};

// For the drawing code of the platform: what the text engine needs to know of a font.
struct FontAccess {
    static bool monospaced(const Font& f) { return f.monospaced_; }
};

}  // namespace mac
