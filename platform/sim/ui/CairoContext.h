#pragma once

#include <cairo.h>

#include <string>

#include "platform/ui/GraphicsContext.h"

namespace mac::sim {

// Writes the surface as a PNG file whole or not at all: readers (other test programs among them)
// never see half a picture, however many write the same path at once.
bool writeSurfacePng(cairo_surface_t* surface, const std::string& path);

// Our drawing context over a cairo context. Cairo's y runs downwards; for a view that is not
// flipped the context's matrix turns y upwards, and text and images are turned back upright.
class CairoContext final : public GraphicsContext {
  public:
    CairoContext(cairo_t* cr, bool flipped, Appearance appearance);

    cairo_t* cairo() const { return cr_; }
    bool isFlipped() const override { return flipped_; }
    void setFlipped(bool f) { flipped_ = f; }
    Appearance appearance() const { return appearance_; }

    void saveState() override;
    void restoreState() override;
    void translate(double x, double y) override;
    void scale(double sx, double sy) override;
    void concat(const AffineTransform& t) override;
    void clip(const Path& path) override;
    void setFillColor(const Color& c) override;
    void setStrokeColor(const Color& c) override;
    void setLineWidth(double w) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setLineDash(std::vector<double> pattern, double phase) override;
    void setAlpha(double alpha) override;
    void setShouldAntialias(bool on) override;
    Point convertToDevice(Point p) const override;
    void fillPath(const Path& path) override;
    void strokePath(const Path& path) override;
    void drawText(const AttributedString& text, const Rect& rect, const TextDrawOptions& options) override;
    void drawImage(const Picture& image, const Rect& rect, double alpha, std::optional<Color> tint) override;

    static void addPath(cairo_t* cr, const Path& path);
    static void setSource(cairo_t* cr, RGBA c, double alpha = 1);

  private:
    struct State {
        RGBA fill{0, 0, 0, 1};
        RGBA stroke{0, 0, 0, 1};
        double alpha = 1;
        bool flipped = false;
    };
    // Runs `body` with the matrix set so that `rect` is upright with y downwards from its top.
    template <class F>
    void upright(const Rect& rect, F body);

    cairo_t* cr_;
    bool flipped_;
    Appearance appearance_;
    State state_;
    std::vector<State> saved_;
};

}  // namespace mac::sim
