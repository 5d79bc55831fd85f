/*
 * Shows one image in a view, placed by the scaling mode and coloured by an optional tint. draw()
 * asks imageRect() for the placement each time, so it follows the current bounds. Replacing the
 * image requests a redraw but leaves the frame alone; only make() sizes the view to its image.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TableView.h"

namespace mac {

ImageView::ImageView(Rect frame) : View(frame) {}

std::shared_ptr<ImageView> ImageView::make(const Picture& image) {
    auto v = std::make_shared<ImageView>();
    v->setImage(image);
    v->setFrameSize(image.size());
    return v;
}

void ImageView::setImage(Picture image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

Rect ImageView::imageRect() const {
    Rect b = bounds();
    Size s = image_.size();
    if (s.width <= 0 || s.height <= 0)
        return {};
    double scale = 1;
    switch (scaling_) {
        case ImageScaling::axesIndependently:
            return b;
        case ImageScaling::none:
            break;
        case ImageScaling::proportionallyDown:
            // The 1.0 keeps small images from growing. A 200 by 100 image in 100 by 100 bounds
            // gets scale 0.5, so it measures 100 by 50 and sits 25 from the bottom and top.
            scale = std::min({1.0, b.width() / s.width, b.height() / s.height});
            break;
        case ImageScaling::proportionallyUpOrDown:
            scale = std::min(b.width() / s.width, b.height() / s.height);
            break;
    }
    double w = s.width * scale, h = s.height * scale;
    // Centres the result; an unscaled image larger than the bounds gets a negative offset and
    // sticks out equally on both sides.
    return {b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h};
}

Size ImageView::intrinsicContentSize() const {
    return image_.empty() ? Size{-1, -1} : image_.size();
}

void ImageView::draw(GraphicsContext& context, const Rect& dirty) {
    if (image_.empty())
        return;
    // A template image on an emphasized table row draws the label colours in the emphasized ink.
    const BackgroundStyle style = TableView::backgroundStyleOf(*this);
    if (style == BackgroundStyle::emphasized)
        context.drawImage(image_, imageRect(), 1,
                          TableView::rowInk(tint_.value_or(Color::label()), style, effectiveAppearance()));
    else
        context.drawImage(image_, imageRect(), 1, tint_);
}

std::string ImageView::accessibilityLabel() const {
    // A label set on the view wins over the image's own description.
    std::string own = View::accessibilityLabel();
    return own.empty() ? image_.accessibilityDescription() : own;
}

}  // namespace mac
