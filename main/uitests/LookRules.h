#pragma once

#include <string>
#include <vector>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

class ExplorerLog;

// The explorer's rules of look, judged on the window as a person sees it, its picture included:
// - text is never cut without a mark: each label's text is drawn unclipped as the label draws
//   it, and its ink must lie in the label's visible space (its bounds clipped by every
//   ancestor, with no sibling on top); text shortened with "…" must be whole somewhere else
//   (its tool tip, an ancestor's, or another label);
// - text and the glyphs of Corvalen's own controls can be read: text of any colour reaches
//   4.5:1 (3:1 from 18 points, or 14 points bold), every symbol of an image view or a button
//   3:1, against the pixels behind them; a translucent window over a white and over a black
//   desktop. A label of several colours is judged by each colour. Dimmed and disabled content,
//   placeholders, the wordmark and the platform's own switches and check boxes are exempt, and
//   so is a symbol less than half in view;
// - what shows a state stands out 3:1: a progress bar's fill from its track, the selected
//   segment from the others; a disabled button wears no colour;
// - sibling rows, tiles and cards never cover each other's content, and tiles side by side
//   share one height;
// - the rows of a menu keep their icons, marks and titles inside the selection highlight, which
//   the platform insets `menuHighlightInset` points from the menu's edges, and their titles
//   reach 4.5:1.
class LookRules {
  public:
    static constexpr double menuHighlightInset = 5;

    explicit LookRules(ExplorerLog& log) : log_(log) {}

    // Every rule on the window; each finding is a "FAIL  " line under `page`.
    void check(mac::Window& window, const std::string& page);

    // The whole pixels of a picture that an area touches, clipped to the picture: columns x0 to
    // x1 and rows y0 to y1, the ends left out.
    struct PixelBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
        // Calls `visit(x, y)` for every pixel, row by row.
        template <class Visit>
        void forEach(Visit&& visit) const {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    visit(x, y);
        }
    };
    // The box of `area` (pixels, top-left origin) in the picture.
    static PixelBox pixelBox(const mac::Bitmap& picture, const mac::Rect& area);

    // The contrast of the ink against the commonest colour within `area` (pixels, top-left
    // origin) of the picture, laid over `backdrop`; 21:1 when the area holds no pixel.
    static double inkContrast(const mac::Bitmap& picture, const mac::Rect& area, const mac::RGBA& backdrop);
    static double contrastRatio(const mac::RGBA& a, const mac::RGBA& b);
    // The commonest colour within `area` (pixels, top-left origin) of the picture, laid over
    // `backdrop`; the backdrop when the area holds no pixel.
    static mac::RGBA commonestColour(const mac::Bitmap& picture, const mac::Rect& area,
                                     const mac::RGBA& backdrop);
    // Where a rectangle of window coordinates lies in the window's picture at `scale`.
    static mac::Rect pixelRect(const mac::Rect& inWindow, const mac::Window& window, double scale = 2);
    // The part of a view a person can see, in window coordinates: its bounds clipped by every
    // ancestor; within a scroll view by its document only, unless `scrolled` asks for what is in
    // view now.
    static mac::Rect visibleRect(const mac::View& view, bool scrolled = false);
    // Where a view of Corvalen's own draws a symbol, in its own coordinates; empty for views
    // that draw none, pictures that are no glyph, and the platform's own check boxes.
    static mac::Rect symbolRect(const mac::View& view);

  private:
    void textRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page);
    void glyphRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page);
    void fillRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page);
    void menuRules(mac::Window& window, const mac::Bitmap& picture, const std::string& page);
    void siblingRules(mac::Window& window, const std::string& page);
    double contrastOn(const mac::Window& window, const mac::Bitmap& picture, const mac::Rect& inWindow) const;
    // The weakest contrast of the colours laid over the commonest colour of `inWindow`.
    double coloursContrastOn(const mac::Window& window, const mac::Bitmap& picture, const mac::Rect& inWindow,
                             const std::vector<mac::RGBA>& colours) const;

    ExplorerLog& log_;
};

}  // namespace cv
