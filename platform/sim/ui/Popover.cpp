/*
 * Shows a content view in a borderless window of its own, next to an anchor rectangle in another
 * view. The constructor makes that window once, show() places it and brings it to the front, and
 * close() hides it for the next show().
 */
#include "platform/ui/Popover.h"

namespace mac {

Popover::Popover() {
    window_ = std::make_shared<Window>(Rect{0, 0, 10, 10},
                                       StyleMask::borderless | StyleMask::nonactivatingPanel, true);
    window_->setLevel(WindowLevel::popUpMenu);
    window_->setCanBecomeKey(true);
}

void Popover::show(const Rect& rect, View& view, RectEdge edge) {
    Window* host = view.window();
    if (!host || !contentView)
        return;
    // The anchor in screen coordinates.
    Rect inWindow = view.convertTo(rect, nullptr);
    Rect content = host->contentRectForFrame(host->frame());
    Rect anchor{content.minX() + inWindow.minX(), content.minY() + inWindow.minY(), inWindow.width(),
                inWindow.height()};
    const double arrow = 10;
    double x = anchor.midX() - contentSize.width / 2;
    // An anchor from y 100 to 120 with content 50 high gives 130 for maxY, and 100 - 10 - 50 = 40
    // for any other edge.
    double y = edge == RectEdge::maxY ? anchor.maxY() + arrow : anchor.minY() - arrow - contentSize.height;
    window_->setContentView(contentView);
    window_->setFrame({x, y, contentSize.width, contentSize.height});
    window_->orderFrontRegardless();
    if (behavior != PopoverBehavior::applicationDefined)
        window_->makeKeyWindow();
}

void Popover::close() {
    if (!isShown())
        return;
    window_->orderOut();
    if (onClose)
        onClose();
}

}  // namespace mac
