/*
 * Shows a document view through a clip view whose bounds origin is the scroll position. The wheel,
 * a new document and a layout pass all move it through scrollTo, which keeps it within the
 * document's frame as that stands at the time.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace mac {

bool ClipView::isFlipped() const {
    return !subviews().empty() && subviews().front()->isFlipped();
}

ScrollView::ScrollView(Rect frame) : View(frame), clip_(std::make_shared<ClipView>()) {
    addSubview(clip_);
    setHuggingPriority(250, LayoutAxis::vertical);
}

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
    if (document_)
        document_->removeFromSuperview();
    document_ = std::move(view);
    if (document_)
        clip_->addSubview(document_);
    scrollTo({0, 0});
    setNeedsLayout();
}

Point ScrollView::scrollPosition() const {
    return clip_->bounds().origin;
}

void ScrollView::scrollTo(Point p) {
    if (!document_) {
        clip_->setBoundsOrigin({0, 0});
        return;
    }
    Rect doc = document_->frame();
    Size view = clip_->frame().size;
    // A document 1000 high from 0 in a view 300 high scrolls up to 700. One smaller than the view
    // gets its own minimum, so the upper limit never falls below the lower one, as std::clamp
    // requires.
    double maxX = std::max(doc.minX(), doc.maxX() - view.width);
    double maxY = std::max(doc.minY(), doc.maxY() - view.height);
    // Without a flipped document the top of the document is its highest y.
    if (!clip_->isFlipped() && p.x == 0 && p.y == 0)
        p.y = maxY;
    clip_->setBoundsOrigin({std::clamp(p.x, doc.minX(), maxX), std::clamp(p.y, doc.minY(), maxY)});
}

Rect ScrollView::documentVisibleRect() const {
    if (!document_)
        return {};
    Rect visible = clip_->bounds();
    // Conversion into a flipped document can swap which corner has the smaller y, so the rectangle
    // is rebuilt from minimums and absolute differences.
    Point a = document_->convertFromSuperview(visible.origin);
    Point b = document_->convertFromSuperview({visible.maxX(), visible.maxY()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void ScrollView::layout() {
    // The position is read first and applied last: the clip's and document's new sizes must be in
    // place before scrollTo computes its limits.
    Point keep = clip_->bounds().origin;
    clip_->setFrame(bounds());
    if (document_ && (document_->autoresizingMask() & Autoresizing::widthSizable))
        document_->setFrameSize({bounds().width(), document_->frame().height()});
    scrollTo(keep);
}

void ScrollView::draw(GraphicsContext& context, const Rect& dirty) {
    if (!drawsBackground_)
        return;
    context.setFillColor(background_);
    context.fillRect(bounds());
}

void ScrollView::scrollWheel(const MouseEvent& e) {
    Point p = scrollPosition();
    // Content follows the fingers: a positive delta shows what is above.
    double dy = clip_->isFlipped() ? -e.scrollingDeltaY : e.scrollingDeltaY;
    scrollTo({p.x - e.scrollingDeltaX, p.y + dy});
}

// Finds the nearest scroll view above the view; the view itself doesn't count, even if it is one.
ScrollView* enclosingScrollView(const View& view) {
    for (View* v = view.superview(); v; v = v->superview())
        if (auto* s = dynamic_cast<ScrollView*>(v))
            return s;
    return nullptr;
}

}  // namespace mac
