/*
 * Shows one sidebar row and passes presses on to the action given at construction. A press doesn't
 * recolour the row: its owner calls setSelected(), which goes through update(), the one place
 * where the colours are set.
 */
#include "main/taskmanager/TaskNavRow.h"

#include "main/core/look/BrandFont.h"
#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/TMFont.h"
#include "platform/ui/Picture.h"

namespace cv {

TaskNavRow::TaskNavRow(const std::string& title, const std::string& symbol, std::function<void()> action,
                       TMFont& fonts)
    : action_(std::move(action)), iconWidth_(fonts.s(18)) {
    label_ = mac::TextField::label(title);
    label_->setFont(fonts.ui(13));
    icon_ = std::make_shared<mac::ImageView>();
    // If there is no picture for the symbol the icon stays empty and the row still works.
    if (auto picture = mac::Picture::symbol(symbol, title))
        icon_->setImage(*picture);
    icon_->setImageScaling(mac::ImageScaling::proportionallyUpOrDown);
    // The layer has to be requested before its corner radius and, in update(), its background are
    // set.
    setWantsLayer(true);
    layer()->cornerRadius = 7;
    addSubview(icon_);
    addSubview(label_);
    setFixedHeight(fonts.s(32));
    setAccessibilityElement(true);
    setAccessibilityRole(mac::Role::button);
    setAccessibilityLabel(title);
    update();
}

void TaskNavRow::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void TaskNavRow::update() {
    if (selected_) {
        // The layer holds a plain colour, so the blue is resolved for the appearance in force at
        // this call.
        layer()->backgroundColor = brandBlue().resolved(effectiveAppearance());
        icon_->setContentTintColor(mac::Color::whiteColor());
        label_->setTextColor(mac::Color::whiteColor());
    } else {
        layer()->backgroundColor = mac::RGBA{0, 0, 0, 0};
        icon_->setContentTintColor(ReadableColours::accentSymbol());
        label_->setTextColor(mac::Color::label());
    }
    setNeedsDisplay();
}

void TaskNavRow::layout() {
    const mac::Rect b = bounds();
    // The icon is never taller than the row. An 18-point icon in a 32-point row sits at y = 7.
    const double iconSide = std::min(iconWidth_, b.height());
    icon_->setFrame({9, (b.height() - iconSide) / 2, iconWidth_, iconSide});
    const mac::Size text = label_->fittingSize();
    // With that icon the title starts at 9 + 18 + 8 = 35, and 4 points stay free on the right; a
    // 200-point row leaves it 161.
    const double x = 9 + iconWidth_ + 8;
    label_->setFrame({x, (b.height() - text.height) / 2, std::max(0.0, b.width() - x - 4), text.height});
}

void TaskNavRow::mouseDown(const mac::MouseEvent&) {
    if (action_)
        action_();
}

bool TaskNavRow::accessibilityPerformPress() {
    if (action_)
        action_();
    // The press is reported as handled even when no action was given.
    return true;
}

}  // namespace cv
