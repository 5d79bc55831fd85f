#include "main/core/look/LayerColours.h"

#include "platform/ui/Appearance.h"

namespace cv::LayerColours {

void paint(const std::shared_ptr<mac::View>& view, std::optional<mac::Color> fill,
           std::optional<mac::Color> border) {
    if (!view)
        return;
    view->setWantsLayer(true);
    // The handler lives in the view, so it never outlives the view it paints.
    mac::View* painted = view.get();
    auto apply = [painted, fill = std::move(fill), border = std::move(border)] {
        mac::Layer* layer = painted->layer();
        if (!layer)
            return;
        const mac::Appearance appearance = painted->effectiveAppearance();
        mac::DrawingAppearance drawing(appearance);
        if (fill)
            layer->backgroundColor = fill->resolved(appearance);
        if (border)
            layer->borderColor = border->resolved(appearance);
        painted->setNeedsDisplay();
    };
    apply();
    view->observeEffectiveAppearance(std::move(apply));
}

}  // namespace cv::LayerColours
