#include "main/core/look/LayerColours.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"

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
    // A view in a window hears of every change through its window; one outside any window
    // follows the application's appearance. The handle lives in the view's observer, so it ends
    // with the view.
    auto outsideWindows = mac::AppearanceCenter::observe([painted, apply](mac::Appearance) {
        if (!painted->window())
            apply();
    });
    view->observeEffectiveAppearance([apply, outsideWindows] { apply(); });
}

}  // namespace cv::LayerColours
