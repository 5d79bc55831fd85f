#include "main/core/clipboard/ClipRow.h"

#include <algorithm>
#include <cmath>

namespace cv {

ClipRow::ClipRow(mac::Rect frame, const std::string& text, std::function<void()> onPress)
    : View(frame), action(std::move(onPress)) {
    setWantsLayer(true);
    layer()->cornerRadius = 8;
    label_ = mac::TextField::label(text);
    label_->setFont(mac::Font::system(13));
    label_->setTextColor(mac::Color::whiteColor());
    label_->setMaximumNumberOfLines(2);
    label_->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
    // Wrapping is set last: a tail-truncating cell would otherwise keep to one line, and the
    // label shows two before its "…".
    label_->setWraps(true);
    // One line or two, the text stands in the middle of the row.
    const double width = frame.width() - 2 * textInset;
    const double height = std::min(std::ceil(label_->heightForWidth(width)), frame.height() - 8);
    label_->setFrame({textInset, (frame.height() - height) / 2, width, height});
    // A clip longer than the two lines ends with "…"; its tool tip holds the whole label.
    if (label_->isTruncated())
        label_->setToolTip(text);
    addSubview(label_);
    setSelected(false);
}

void ClipRow::setSelected(bool selected) {
    isSelected_ = selected;
    layer()->backgroundColor = selected ? mac::RGBA{1, 1, 1, 0.16} : mac::RGBA{0, 0, 0, 0};
    setNeedsDisplay();
}

mac::View* ClipRow::hitTest(mac::Point pointInSuperview) {
    // The whole row takes the click, the label too.
    return View::hitTest(pointInSuperview) ? this : nullptr;
}

void ClipRow::mouseDown(const mac::MouseEvent&) {
    if (action)
        action();
}

std::string ClipRow::accessibilityLabel() const {
    return label_->stringValue();
}

bool ClipRow::accessibilityPerformPress() {
    if (!action)
        return false;
    action();
    return true;
}

}  // namespace cv
