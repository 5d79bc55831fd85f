#include "platform/ui/GlassEffectView.h"

#include "platform/ui/GraphicsContext.h"

namespace mac {

GlassEffectView::GlassEffectView(Rect frame) : View(frame) {}

void GlassEffectView::setContentView(std::shared_ptr<View> view) {
    if (content_)
        content_->removeFromSuperview();
    content_ = std::move(view);
    if (content_) {
        content_->setFrame(bounds());
        addSubview(content_);
    }
}

void GlassEffectView::layout() {
    if (content_)
        content_->setFrame(bounds());
    View::layout();
}

void GlassEffectView::draw(GraphicsContext& context, const Rect& dirty) {
    // A dark, slightly see-through pane with the tint laid over it and a faint light edge.
    context.setFillColor(Color(RGBA{0.1, 0.1, 0.11, style_ == 1 ? 0.55 : 0.8}));
    context.fillRoundedRect(bounds(), cornerRadius_);
    if (tint_) {
        context.setFillColor(Color(*tint_));
        context.fillRoundedRect(bounds(), cornerRadius_);
    }
}

}  // namespace mac
