/*
 * Hosts a text view as a scroll view's document and sizes it again on each layout.
 */
#include "main/onboarding/TextScrollView.h"

#include <algorithm>

namespace cv {

TextScrollView::TextScrollView(std::shared_ptr<mac::TextView> text) {
    text->removeFromSuperview();
    text->setAutoresizingMask(mac::Autoresizing::widthSizable);
    setHasVerticalScroller(true);
    setDrawsBackground(false);
    setDocumentView(std::move(text));
}

void TextScrollView::layout() {
    mac::ScrollView::layout();
    if (mac::View* text = documentView()) {
        const double width = bounds().width();
        // Never shorter than the visible area: text 40 high in a view 100 high gets 100.
        text->setFrameSize({width, std::max(bounds().height(), text->heightForWidth(width))});
    }
}

}  // namespace cv
