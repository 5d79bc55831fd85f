#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>

#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

namespace mac::sim {

// Text measurement and drawing with Pango over fontconfig: the fonts of the system plus those
// registered for the process. Main thread only.
class TextEngine {
  public:
    static PangoFontMap* fontMap();
    // A fresh Pango context, set up for cairo drawing with metrics that do not depend on scale.
    static PangoContext* newContext(cairo_t* cr = nullptr);
    static PangoFontDescription* describe(const Font& font);
    // Lays `text` out for a width (negative: unlimited) with the given mode. The caller owns the
    // result.
    static PangoLayout* layout(PangoContext* context, const AttributedString& text, double width,
                               LineBreakMode mode, int maxLines, Appearance appearance);
    // Draws `text` into `rect` of the cairo context (y downwards), clipping to the rectangle.
    static void draw(cairo_t* cr, const AttributedString& text, const Rect& rect,
                     const TextDrawOptions& options, Appearance appearance);
    // Registers a font file with fontconfig for this process.
    static bool registerFile(const std::string& path);
    // Moves on whenever a family may have come to stand for other font files (a file was
    // registered), so that kept measurements can be thrown away.
    static uint64_t fontGeneration();
    static std::vector<std::string> familiesInFile(const std::string& path);
    static bool hasFamily(const std::string& family);
};

}  // namespace mac::sim
