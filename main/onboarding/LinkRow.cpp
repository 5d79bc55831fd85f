/*
 * A row of fixed size lays out two labels once, in its constructor, and keeps the title only as
 * its accessibility label, which title() reads back. A mouse-up and an accessibility press both
 * end in the same stored action.
 */
#include "main/onboarding/LinkRow.h"

#include "main/core/look/BrandFont.h"

#include "platform/ui/TextField.h"

namespace cv {

LinkRow::LinkRow(const std::string& title, const std::string& detail, std::function<void()> action)
    : mac::View(mac::Rect{0, 0, width, height}), action_(std::move(action)) {
    setFixedWidth(width);
    setFixedHeight(height);
    setAccessibilityLabel(title);
    auto left = mac::TextField::label(title);
    left->setFont(mac::Font::system(13));
    mac::Size leftSize = left->fittingSize();
    // Both labels are centred by height and inset by 12: a detail 100 wide starts at 340 - 12 -
    // 100 = 228.
    left->setFrame({12, (height - leftSize.height) / 2, leftSize.width, leftSize.height});
    auto right = mac::TextField::label(detail);
    right->setFont(mac::Font::system(13));
    right->setTextColor(readableLink());
    mac::Size rightSize = right->fittingSize();
    right->setFrame(
        {width - 12 - rightSize.width, (height - rightSize.height) / 2, rightSize.width, rightSize.height});
    addSubview(left);
    addSubview(right);
}

void LinkRow::mouseUp(const mac::MouseEvent& e) {
    if (action_)
        action_();
}

void LinkRow::resetCursorRects() {
    addCursorRect(bounds(), mac::CursorShape::pointingHand);
}

// An empty action does nothing, yet the press still counts as handled.
bool LinkRow::accessibilityPerformPress() {
    if (action_)
        action_();
    return true;
}

}  // namespace cv
