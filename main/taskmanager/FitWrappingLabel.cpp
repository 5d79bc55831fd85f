/*
 * A label that reports its height for the width it was last laid out at, and asks to be measured
 * again when that width changes.
 */
#include "main/taskmanager/FitWrappingLabel.h"

#include <cmath>

namespace cv {

std::shared_ptr<FitWrappingLabel> FitWrappingLabel::make(const std::string& text) {
    auto label = std::make_shared<FitWrappingLabel>();
    label->setStringValue(text);
    label->setWraps(true);
    label->setMaximumNumberOfLines(0);
    label->setLineBreakMode(mac::LineBreakMode::byWordWrapping);
    return label;
}

mac::Size FitWrappingLabel::intrinsicContentSize() const {
    const double oneLine = attributedStringValue().size().width;
    // Before the first layout there is no preferred width, so the height is taken for the
    // unwrapped line.
    const double width = preferredMaxLayoutWidth() > 0 ? preferredMaxLayoutWidth() : std::ceil(oneLine + 4);
    return {std::ceil(oneLine + 4), heightForWidth(width)};
}

void FitWrappingLabel::layout() {
    mac::TextField::layout();
    const double width = bounds().width();
    // Invalidating the size can lead to another layout; the tolerance lets that cycle settle once
    // the widths agree.
    if (width > 10 && std::abs(preferredMaxLayoutWidth() - width) > 1) {
        setPreferredMaxLayoutWidth(width);
        invalidateIntrinsicContentSize();
    }
}

}  // namespace cv
