/*
 * Sends a paste that holds a picture but no text to a callback, and paints hint text over an empty
 * field. Every other paste goes on to the base class. Each draw looks at the current string, so a
 * text change has to request a redraw.
 */
#include "main/onboarding/PlaceholderTextView.h"

#include <algorithm>

#include "main/onboarding/PasteboardImage.h"
#include "platform/Pasteboard.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

namespace cv {

void PlaceholderTextView::paste() {
    const auto general = mac::Pasteboard::general();
    if (!general.string()) {
        if (auto image = PasteboardImage::source(general)) {
            if (onPasteImage)
                onPasteImage(std::move(*image));
            // Without a callback the picture is dropped, and the base class still isn't asked to
            // paste.
            return;
        }
    }
    mac::TextView::paste();
}

void PlaceholderTextView::didChangeText() {
    mac::TextView::didChangeText();
    setNeedsDisplay();
    // The view grows with its text inside its scroll view.
    if (auto* scroll = mac::enclosingScrollView(*this))
        scroll->setNeedsLayout();
}

void PlaceholderTextView::draw(mac::GraphicsContext& context, const mac::Rect& dirty) {
    mac::TextView::draw(context, dirty);
    if (!string().empty() || placeholder.empty())
        return;
    const mac::Size inset = textContainerInset();
    const mac::Rect b = bounds();
    // A field too small for its margins gets a zero size, not a negative one: with an inset width
    // of 8, a width of 100 leaves 74 and a width of 20 leaves 0.
    const mac::Rect area{b.minX() + inset.width + 5, b.minY() + inset.height,
                         std::max(0.0, b.width() - 2 * (inset.width + 5)),
                         std::max(0.0, b.height() - 2 * inset.height)};
    const mac::AttributedString text(placeholder, {.font = font(), .color = mac::Color::placeholderText()});
    context.drawText(text, area);
}

}  // namespace cv
