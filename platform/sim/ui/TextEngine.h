#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

namespace mac::sim {

// Text measurement and drawing with Pango over fontconfig: the fonts of the system plus those
// registered for the process. Main thread only.
class TextEngine {
  public:
    static PangoFontMap* fontMap();
    // A Pango context set up for cairo drawing with metrics that do not depend on scale: the
    // measuring one, or the one for the drawing's scale and rotation. The caller drops its
    // reference when done.
    static PangoContext* newContext(cairo_t* cr = nullptr);
    // Everything that decides a text's layout, as one key: the runs' texts, fonts and
    // paragraphs and the limits (colours change nothing of a layout).
    static std::string layoutKey(const AttributedString& text, double width, LineBreakMode mode,
                                 int maxLines);
    static PangoFontDescription* describe(const Font& font);
    // Lays `text` out for a width (negative: unlimited) with the given mode. The caller owns the
    // result.
    static PangoLayout* layout(PangoContext* context, const AttributedString& text, double width,
                               LineBreakMode mode, int maxLines, Appearance appearance);
    // Draws `text` into `rect` of the cairo context (y downwards), clipping to the rectangle
    // unless the options say otherwise.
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
