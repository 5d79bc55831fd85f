/*
 * Draws one sidebar row and keeps its look in step with one flag, selected_. The constructor
 * builds tile, icon and label once; setSelected changes the flag and runs style, which recolours
 * all the parts together. Mouse and accessibility presses both end in action_, and a press leaves
 * the flag alone: the row's owner has to call setSelected.
 */
#include "main/settings/NavRow.h"

#include "main/core/look/BrandFont.h"
#include "platform/ui/Picture.h"

namespace cv {

NavRow::NavRow(SettingsSection section, std::function<void()> action)
    : mac::View({0, 0, width, height}), section_(section), action_(std::move(action)) {
    setWantsLayer(true);
    layer()->cornerRadius = 7;
    tile_ = std::make_shared<mac::View>(mac::Rect{0, 0, 22, 22});
    tile_->setWantsLayer(true);
    tile_->layer()->cornerRadius = 6;
    icon_ = std::make_shared<mac::ImageView>();
    const std::string title(section.rawValue());
    // A section without a picture for its symbol still gets its row, with an empty tile.
    if (auto image = mac::Picture::symbol(std::string(section.symbol()), title)) {
        image->setSize({12, 12});
        icon_->setImage(*image);
    }
    label_ = mac::TextField::label(title);
    label_->setFont(mac::Font::system(13));
    label_->setFrameSize(label_->intrinsicContentSize());
    tile_->addSubview(icon_);
    addSubview(tile_);
    addSubview(label_);
    setFixedWidth(width);
    setFixedHeight(height);
    setAccessibilityElement(true);
    setAccessibilityRole(mac::Role::button);
    setAccessibilityLabel(title);
    style();
}

void NavRow::setSelected(bool selected) {
    selected_ = selected;
    style();
}

void NavRow::style() {
    const mac::Appearance a = effectiveAppearance();
    const mac::RGBA blue = brandBlue().resolved(a);
    layer()->backgroundColor = selected_ ? blue : mac::RGBA{0, 0, 0, 0};
    tile_->layer()->backgroundColor = selected_ ? mac::RGBA{1, 1, 1, 1} : blue;
    icon_->setContentTintColor(selected_ ? brandBlue() : mac::Color::whiteColor());
    label_->setTextColor(selected_ ? mac::Color::whiteColor() : mac::Color::label());
    setAccessibilityValue(selected_ ? "selected" : "");
    setNeedsDisplay();
}

void NavRow::layout() {
    const mac::Rect b = bounds();
    tile_->setFrame({7, (b.height() - 22) / 2, 22, 22});
    icon_->setFrame({5, 5, 12, 12});
    const mac::Size text = label_->fittingSize();
    // The text starts after the 7 margin, the 22 tile and a 9 gap, at 38. At the usual width of
    // 190 that leaves 190 - 38 - 4 = 148; a row narrower than 42 gets 0 rather than a negative
    // width.
    const double x = 7 + 22 + 9;
    label_->setFrame({x, (b.height() - text.height) / 2, std::max(0.0, b.width() - x - 4), text.height});
}

void NavRow::mouseDown(const mac::MouseEvent&) {
    if (action_)
        action_();
}

bool NavRow::accessibilityPerformPress() {
    if (action_)
        action_();
    return true;
}

}  // namespace cv
