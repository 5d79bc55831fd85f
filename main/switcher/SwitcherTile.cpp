/*
 * Draws one entry of the switcher panel and reports clicks on it through callbacks. The
 * constructor builds the subviews once; afterwards setSelected() and showPreview() only restyle
 * and move them. Every layout is worked out from the current bounds, while the enlarged frame of a
 * selected tile is worked out from baseFrame_. Whether the picture view is hidden decides between
 * a large centred icon and a small one in the corner.
 */
#include "main/switcher/SwitcherTile.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace cv {

namespace {

constexpr mac::RGBA rim{1.0, 1.0, 1.0, 0.45};
constexpr mac::RGBA pictureHighlight{0.22, 0.22, 0.22, 1.0};
constexpr mac::RGBA iconHighlight{0.0, 0.0, 0.0, 0.25};

// Scales by `s` about the centre of a rectangle of size `size` (origin at the bottom left).
mac::AffineTransform scaleAbout(mac::Size size, double s) {
    const double cx = size.width / 2, cy = size.height / 2;
    // The centre goes to the origin, the scale is applied, and the centre goes back. For a width
    // of 100 and a scale of 0.8, x = 0 becomes -50, -40 and then 10, while x = 50 stays put.
    return mac::AffineTransform::translation(-cx, -cy)
        .then(mac::AffineTransform::scale(s, s))
        .then(mac::AffineTransform::translation(cx, cy));
}

}  // namespace

SwitcherTile::SwitcherTile(mac::Rect frame, const SwitchableWindow& window, const std::string& name,
                           bool preview, std::function<void()> action, mac::Picture icon,
                           std::function<void(std::string)> trace, std::function<bool()> mayAnimate)
    : View(frame),
      action_(std::move(action)),
      trace_(std::move(trace)),
      mayAnimate_(std::move(mayAnimate)),
      baseFrame_(frame),
      usesPreview_(preview),
      minimised_(window.minimised) {
    setWantsLayer(true);

    highlight_ = std::make_shared<mac::View>();
    highlight_->setWantsLayer(true);
    highlight_->layer()->cornerRadius = 28;
    // Added first so that it lies behind the name, the picture and the icon.
    addSubview(highlight_);

    nameLabel_ = mac::TextField::label(name);
    nameLabel_->setAlignment(mac::TextAlignment::center);
    nameLabel_->setLineBreakMode(mac::LineBreakMode::byTruncatingMiddle);
    styleName();
    addSubview(nameLabel_);

    preview_ = std::make_shared<mac::ImageView>();
    preview_->setImageScaling(mac::ImageScaling::proportionallyDown);
    preview_->setWantsLayer(true);
    preview_->layer()->cornerRadius = 6;
    preview_->layer()->masksToBounds = true;
    // Hidden until showPreview() has something to show; relayout() reads this state to choose the
    // icon's place.
    preview_->setHidden(true);
    addSubview(preview_);

    icon_ = std::make_shared<mac::ImageView>();
    icon_->setImage(std::move(icon));
    icon_->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
    icon_->setAlphaValue(minimised_ ? 0.55 : 1.0);
    addSubview(icon_);

    closeDot_ = std::make_shared<SwitcherCloseDot>();
    closeDot_->setHidden(true);
    // Taken from the member, because the constructor's parameter has already been moved from.
    closeDot_->trace = trace_;
    closeDot_->setAccessibilityLabel("Close " + name);
    // onClose is looked up at the click, since the owner can only set it after construction.
    closeDot_->onClick = [this] {
        if (onClose)
            onClose();
    };
    addSubview(closeDot_);

    relayout();
    updateTrackingAreas();
}

void SwitcherTile::relayout() {
    const mac::Rect b = bounds();
    highlight_->setFrame({4, nameHeight, b.width() - 8, b.height() - nameHeight});
    // The name keeps its unselected width when the tile grows: a base of 120 gives 112, placed at
    // 75 - 56 = 19 in a tile enlarged to 150.
    const double nameWidth = std::min(baseFrame_.width(), b.width()) - 8;
    nameLabel_->setFrame({b.midX() - nameWidth / 2, 2, nameWidth, 20});
    layoutIcon(!preview_->isHidden());
    closeDot_->setFrame({b.width() - 26, b.height() - 26, SwitcherCloseDot::size, SwitcherCloseDot::size});
    bringSubviewToFront(*closeDot_);
}

void SwitcherTile::layoutIcon(bool previewShown) {
    const mac::Rect b = bounds();
    const mac::Rect area{14, nameHeight + 10, b.width() - 28, b.height() - nameHeight - 20};
    if (previewShown) {
        preview_->setFrame(area);
        // The icon becomes a badge at the lower left. An area 100 high gives 32; the cap rises
        // from 44 to 55 on selection, the same 1.25 as the tile.
        const double side = std::min(area.height() * 0.32, selected_ ? 55.0 : 44.0);
        icon_->setFrame({area.minX() - 4, area.minY() - 4, side, side});
    } else {
        // A tile meant for a picture shows a smaller icon while it has none: an area of 100 by 80
        // gives 44 instead of 78.4.
        const double side = std::min(area.width(), area.height()) * (usesPreview_ ? 0.55 : 0.98);
        icon_->setFrame({area.midX() - side / 2, area.midY() - side / 2, side, side});
    }
}

void SwitcherTile::showPreview(const mac::Picture& picture) {
    // Sized in points as it is in pixels; the view scales it down to fit.
    const mac::Size pixels{static_cast<double>(picture.pixelWidth()),
                           static_cast<double>(picture.pixelHeight())};
    mac::Picture sized = picture;
    if (!(sized.size() == pixels))
        sized.setSize(pixels);
    preview_->setImage(std::move(sized));
    preview_->setHidden(false);
    layoutIcon(true);
}

void SwitcherTile::styleName() {
    nameLabel_->setHidden(false);
    if (selected_) {
        nameLabel_->setFont(mac::Font::system(13, mac::FontWeight::semibold));
        nameLabel_->setTextColor(mac::Color::white(1.0, 1.0));
    } else {
        nameLabel_->setFont(mac::Font::system(12));
        nameLabel_->setTextColor(mac::Color::white(1.0, 0.72));
    }
}

void SwitcherTile::setSelected(bool selected) {
    // A tile that keeps its state is left as it is, so that moving the selection redraws only
    // the two tiles it moves between.
    if (marked_ && selected == selected_)
        return;
    // selected_ starts as false, so without this flag a first setSelected(false) would return
    // early and leave the highlight unstyled.
    marked_ = true;
    const bool old = selected_;
    selected_ = selected;
    mac::Layer* h = highlight_->layer();
    h->backgroundColor = selected ? std::optional<mac::RGBA>(usesPreview_ ? pictureHighlight : iconHighlight)
                                  : std::optional<mac::RGBA>(mac::RGBA{0, 0, 0, 0});
    h->borderWidth = selected ? 1.5 : 0;
    h->borderColor = rim;
    styleName();
    // Growth is measured from baseFrame_ and not from the current frame, so repeated selections do
    // not add up. A base 100 wide at x = 40 becomes 125 wide at x = 27.5.
    const double f = selected ? SwitcherTile::selectedScale - 1 : 0;
    const mac::Rect b = baseFrame_;
    setFrame({b.minX() - b.width() * f / 2, b.minY() - b.height() * f / 2, b.width() * (1 + f),
              b.height() * (1 + f)});
    // The enlarged tile overlaps its neighbours and has to be drawn above them.
    if (selected && superview())
        superview()->bringSubviewToFront(*this);
    // Must follow setFrame(), as the subviews are placed from the new bounds.
    relayout();
    if (selected != old && layer() && window() && window()->isVisible() && mayAnimate_ && mayAnimate_()) {
        mac::LayerAnimation animation;
        animation.keyPath = "transform";
        // The frame already has its final size, so the animation begins with a transform that
        // looks like the old one: 1 / 1.25 = 0.8 when growing, 1.25 when shrinking.
        animation.from = scaleAbout(frame().size, selected ? 0.8 : SwitcherTile::selectedScale);
        animation.to = mac::AffineTransform::identity();
        animation.duration = animationDuration;
        animation.timing = mac::LayerAnimation::Timing::easeOut;
        layer()->addAnimation("resize", animation);
    }
    setNeedsDisplay();
}

bool SwitcherTile::nameEmphasised() const {
    // A selected name has alpha 1.0 and any other 0.72; the threshold just below 1 tolerates
    // rounding when the colour is resolved.
    return !nameLabel_->isHidden() && nameLabel_->textColor().resolved().a > 0.99;
}

std::optional<mac::RGBA> SwitcherTile::highlightColour() const {
    // After setSelected(false) this is a fully transparent colour, not an absent one.
    return highlight_->layer()->backgroundColor;
}

std::optional<mac::RGBA> SwitcherTile::rimColour() const {
    const mac::Layer* h = highlight_->layer();
    // The width decides, because setSelected() sets the border colour on deselected tiles too.
    if (h->borderWidth > 0)
        return h->borderColor;
    return std::nullopt;
}

void SwitcherTile::updateTrackingAreas() {
    // Clearing first leaves a single area however often this runs. With inVisibleRect the empty
    // rectangle below stands for the visible part of the view.
    removeAllTrackingAreas();
    addTrackingArea({{},
                     mac::TrackingOption::mouseEnteredAndExited | mac::TrackingOption::activeAlways |
                         mac::TrackingOption::inVisibleRect});
}

void SwitcherTile::mouseEntered(const mac::MouseEvent&) {
    if (onClose)
        closeDot_->setHidden(false);
    if (trace_)
        trace_("pointer on a tile");
}

void SwitcherTile::mouseExited(const mac::MouseEvent&) {
    closeDot_->setHidden(true);
}

void SwitcherTile::mouseDown(const mac::MouseEvent&) {
    if (trace_)
        trace_("tile clicked");
    if (action_)
        action_();
}

}  // namespace cv
