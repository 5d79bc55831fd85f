#include "platform/ui/VisualEffectView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sim/ui/CairoContext.h"

namespace mac {

// The mask's coverage as drawn for the parts of the view drawn lately, each with the matrix and
// device area it was drawn for: a part drawn again the same way reuses it.
struct VisualEffectView::DrawnMask {
    struct Part {
        cairo_matrix_t matrix{};
        double box[4] = {0, 0, 0, 0};
        bool flipped = false;
        Appearance appearance = Appearance::aqua;
        cairo_pattern_t* coverage = nullptr;
    };
    // Enough for every part of a large window drawn in pieces.
    static constexpr size_t kept = 64;
    std::vector<Part> parts;

    DrawnMask() = default;
    DrawnMask(const DrawnMask&) = delete;
    DrawnMask& operator=(const DrawnMask&) = delete;
    ~DrawnMask() {
        for (Part& part : parts)
            cairo_pattern_destroy(part.coverage);
    }
    cairo_pattern_t* find(const cairo_matrix_t& m, const double (&box)[4], bool flipped, Appearance a) const {
        for (const Part& p : parts)
            if (p.flipped == flipped && p.appearance == a && std::equal(box, box + 4, p.box) &&
                m.xx == p.matrix.xx && m.yx == p.matrix.yx && m.xy == p.matrix.xy && m.yy == p.matrix.yy &&
                m.x0 == p.matrix.x0 && m.y0 == p.matrix.y0)
                return p.coverage;
        return nullptr;
    }
    void add(const cairo_matrix_t& m, const double (&box)[4], bool flipped, Appearance a,
             cairo_pattern_t* coverage) {
        if (parts.size() >= kept) {
            cairo_pattern_destroy(parts.front().coverage);
            parts.erase(parts.begin());
        }
        Part part{m, {box[0], box[1], box[2], box[3]}, flipped, a, cairo_pattern_reference(coverage)};
        parts.push_back(part);
    }
};

VisualEffectView::VisualEffectView(Rect frame) : View(frame) {}

RGBA VisualEffectView::materialColour(Appearance a) const {
    bool dark = a == Appearance::darkAqua;
    switch (material_) {
        case Material::hudWindow:
            return {0.11, 0.11, 0.12, 0.82};
        case Material::menu:
        case Material::popover:
            return dark ? RGBA{0.17, 0.17, 0.18, 0.92} : RGBA{0.96, 0.96, 0.96, 0.92};
        case Material::sidebar:
            return dark ? RGBA{0.16, 0.16, 0.17, 0.85} : RGBA{0.9, 0.9, 0.91, 0.85};
        default:
            return dark ? RGBA{0.2, 0.2, 0.2, 0.95} : RGBA{0.93, 0.93, 0.93, 0.95};
    }
}

void VisualEffectView::draw(GraphicsContext& context, const Rect& dirty) {
    auto* cairoContext = dynamic_cast<sim::CairoContext*>(&context);
    RGBA colour = materialColour(effectiveAppearance());
    if (!mask_ || !cairoContext) {
        context.setFillColor(Color(colour));
        context.fillRect(bounds());
        return;
    }
    // The material shows only where the mask image is opaque. The mask is drawn offscreen only
    // over the part of the view being drawn, in whole device pixels so no edge changes, and
    // holds coverage alone: a quarter of the memory of a colour group. The coverage is kept, so
    // that the same part drawn again (a window redrawn piece by piece) masks with it at once.
    cairo_t* cr = cairoContext->cairo();
    cairo_save(cr);
    const Rect area = bounds().intersection(dirty);
    double x[4] = {area.minX(), area.maxX(), area.minX(), area.maxX()};
    double y[4] = {area.minY(), area.minY(), area.maxY(), area.maxY()};
    for (int i = 0; i < 4; ++i)
        cairo_user_to_device(cr, &x[i], &y[i]);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
    const double left = std::floor(*std::min_element(x, x + 4)),
                 top = std::floor(*std::min_element(y, y + 4));
    const double box[4] = {left, top, std::ceil(*std::max_element(x, x + 4)) - left,
                           std::ceil(*std::max_element(y, y + 4)) - top};
    cairo_rectangle(cr, box[0], box[1], box[2], box[3]);
    cairo_set_matrix(cr, &matrix);
    cairo_clip(cr);
    DrawnMask& drawn = drawnMask_ ? *drawnMask_ : *(drawnMask_ = std::make_shared<DrawnMask>());
    const bool flipped = cairoContext->isFlipped();
    const Appearance appearance = effectiveAppearance();
    cairo_pattern_t* mask = drawn.find(matrix, box, flipped, appearance);
    if (mask) {
        cairo_pattern_reference(mask);
    } else {
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        context.drawImage(*mask_, bounds());
        mask = cairo_pop_group(cr);
        drawn.add(matrix, box, flipped, appearance, mask);
    }
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_restore(cr);
}

}  // namespace mac
