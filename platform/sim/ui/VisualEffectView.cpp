#include "platform/ui/VisualEffectView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/sim/ui/CairoContext.h"

namespace mac {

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
    // holds coverage alone: a quarter of the memory of a colour group.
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
    cairo_rectangle(cr, left, top, std::ceil(*std::max_element(x, x + 4)) - left,
                    std::ceil(*std::max_element(y, y + 4)) - top);
    cairo_set_matrix(cr, &matrix);
    cairo_clip(cr);
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    context.drawImage(*mask_, bounds());
    cairo_pattern_t* mask = cairo_pop_group(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_restore(cr);
}

}  // namespace mac
