/*
 * Sizes and places one content view inside fixed margins. Measuring and layout both take the width
 * from contentWidth, so the height asked for belongs to the width the content then gets.
 */
#include "main/blocks/InsetView.h"

#include <algorithm>

namespace cv {

InsetView::InsetView(std::shared_ptr<mac::View> content, mac::EdgeInsets insets, bool pinTrailing)
    : content_(std::move(content)), insets_(insets), pinTrailing_(pinTrailing) {
    addSubview(content_);
    // In a constructor this call reaches InsetView's own fittingSize, not an override in a
    // subclass.
    setFrameSize(fittingSize());
}

void InsetView::setInsets(mac::EdgeInsets insets) {
    insets_ = insets;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

double InsetView::contentWidth(double width) const {
    // Width 100 with insets of 6 leaves 88; a width below the insets gives 0, not a negative
    // width.
    const double room = std::max(0.0, width - insets_.left - insets_.right);
    if (pinTrailing_)
        return room;
    return std::min(room, content_->fittingSize().width);
}

mac::Size InsetView::fittingSize() const {
    mac::Size out;
    if (fixedWidth())
        out.width = *fixedWidth();
    else
        out.width = content_->fittingSize().width + insets_.left + insets_.right;
    out.height = fixedHeight() ? *fixedHeight() : heightForWidth(out.width);
    return out;
}

double InsetView::heightForWidth(double width) const {
    if (fixedHeight())
        return *fixedHeight();
    return content_->heightForWidth(contentWidth(width)) + insets_.top + insets_.bottom;
}

void InsetView::layout() {
    const mac::Rect b = bounds();
    const double w = contentWidth(b.width());
    const double h = std::max(0.0, b.height() - insets_.top - insets_.bottom);
    // An unflipped view counts y from the bottom, so the bottom inset comes first there.
    const double y = isFlipped() ? insets_.top : insets_.bottom;
    content_->setFrame({b.minX() + insets_.left, b.minY() + y, w, h});
    mac::View::layout();
}

}  // namespace cv
