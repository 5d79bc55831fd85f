/*
 * Pads one content view and turns a click or an accessibility press into a call of the row's
 * action; both end in run(). The content must be set first for the row to have a useful size,
 * since without it only the padding is measured.
 */
#include "main/settings/FoldRow.h"

#include <algorithm>

namespace cv {

FoldRow::FoldRow(bool open, std::function<void()> action) : open_(open), action_(std::move(action)) {}

void FoldRow::setContent(std::shared_ptr<mac::View> content) {
    if (content_)
        content_->removeFromSuperview();
    content_ = std::move(content);
    addSubview(content_);
    setFrameSize(fittingSize());
}

mac::Size FoldRow::fittingSize() const {
    const mac::Size inner = content_ ? content_->fittingSize() : mac::Size{0, 0};
    // Content of 200 by 20 gives 228 by 36; a fixed width replaces the 228 and leaves the height
    // alone.
    mac::Size out{inner.width + 28, inner.height + 16};
    if (fixedWidth())
        out.width = *fixedWidth();
    return out;
}

double FoldRow::heightForWidth(double) const {
    return (content_ ? content_->fittingSize().height : 0) + 16;
}

void FoldRow::layout() {
    if (!content_)
        return;
    const mac::Rect b = bounds();
    const mac::Size inner = content_->fittingSize();
    // Content wider than the row is cut to the inner width: a row 300 wide leaves 272. Below 28
    // the width is held at 0.
    content_->setFrame(
        {14, 8, std::min(inner.width, std::max(0.0, b.width() - 28)), std::max(0.0, b.height() - 16)});
}

void FoldRow::run() {
    // The action rebuilds the page this row sits in.
    auto keep = weak_from_this().lock();
    auto action = action_;
    if (action)
        action();
}

void FoldRow::mouseUp(const mac::MouseEvent& e) {
    if (bounds().contains(convertFrom(e.locationInWindow, nullptr)))
        run();
}

void FoldRow::resetCursorRects() {
    addCursorRect(bounds(), mac::CursorShape::pointingHand);
}

bool FoldRow::accessibilityPerformPress() {
    run();
    return true;
}

}  // namespace cv
