#pragma once

#include <optional>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"
#include "platform/ui/Picture.h"

namespace mac {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

// How text is fitted into its rectangle when drawn.
struct TextDrawOptions {
    LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
    int maximumLines = 0;  // 0: as many as fit
    bool verticallyCentred = false;
    // Off: the text is drawn whole past the rectangle's edges, laid out as within it.
    bool clipsToRect = true;
};

// Where views and images draw. Coordinates are those of the view being drawn: y upwards from the
// bottom left, or downwards from the top left when the view is flipped. Colours resolve in the
// appearance of the view being drawn.
class GraphicsContext {
  public:
    virtual ~GraphicsContext() = default;

    virtual bool isFlipped() const = 0;
    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    virtual void translate(double x, double y) = 0;
    virtual void scale(double sx, double sy) = 0;
    virtual void concat(const AffineTransform& t) = 0;
    virtual void clip(const Path& path) = 0;

    virtual void setFillColor(const Color& c) = 0;
    virtual void setStrokeColor(const Color& c) = 0;
    virtual void setLineWidth(double w) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    virtual void setLineDash(std::vector<double> pattern, double phase = 0) = 0;
    // Multiplies everything drawn from now on (until restoreState) by `alpha`.
    virtual void setAlpha(double alpha) = 0;
    // Whether edges drawn from now on (until restoreState) are smoothed over the pixels they
    // cross; on at first. Off, a pixel is painted when its centre lies inside.
    virtual void setShouldAntialias(bool on) = 0;
    // A point of the current coordinates in device pixels (of the bitmap or screen drawn into).
    virtual Point convertToDevice(Point p) const = 0;

    virtual void fillPath(const Path& path) = 0;
    virtual void strokePath(const Path& path) = 0;
    virtual void drawText(const AttributedString& text, const Rect& rect,
                          const TextDrawOptions& options = {}) = 0;
    // Draws `image` into `rect`, stretched (respecting its cap insets); a template image is drawn
    // in `tint`, or in the label colour when none is given.
    virtual void drawImage(const Picture& image, const Rect& rect, double alpha = 1,
                           std::optional<Color> tint = std::nullopt) = 0;

    void fillRect(const Rect& r) { fillPath(Path::rect(r)); }
    void strokeRect(const Rect& r) { strokePath(Path::rect(r)); }
    void fillRoundedRect(const Rect& r, double radius) { fillPath(Path::roundedRect(r, radius, radius)); }
    void strokeRoundedRect(const Rect& r, double radius) { strokePath(Path::roundedRect(r, radius, radius)); }
    void fillOval(const Rect& r) { fillPath(Path::oval(r)); }
    void strokeLine(Point a, Point b) { strokePath(Path::line(a, b)); }
};

}  // namespace mac
