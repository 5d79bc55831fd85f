#include "platform/ui/VisualEffectView.h"

#include <cairo.h>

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
    // The material shows only where the mask image is opaque.
    cairo_t* cr = cairoContext->cairo();
    cairo_push_group(cr);
    context.drawImage(*mask_, bounds());
    cairo_pattern_t* mask = cairo_pop_group(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
}

}  // namespace mac
