/*
 * Draws a selectable card and sizes it from its two labels. The text stack gives the height for a
 * width, and the constructor, `fittingSize` and `layout` all use the same margins, so the frame
 * and the text agree. A click or an accessibility press only runs the action: the card does not
 * select itself, and its owner must call `setSelected` on the cards whose state changes.
 */
#include "main/onboarding/ChoiceCard.h"

#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/look/ReadableColours.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {
constexpr double vertical = 10;
constexpr double leading = 12;
}  // namespace

ChoiceCard::ChoiceCard(const std::string& title, const std::string& hint, double width,
                       std::function<void()> action)
    : action_(std::move(action)), width_(width) {
    auto titleLabel = mac::TextField::label(title);
    titleLabel->setFont(mac::Font::system(13, mac::FontWeight::semibold));
    auto hintLabel = mac::TextField::label(hint);
    hintLabel->setFont(mac::Font::system(11));
    hintLabel->setTextColor(ReadableColours::secondaryText());
    stack_ = mac::StackView::make(mac::LayoutAxis::vertical, {titleLabel, hintLabel});
    stack_->setAlignment(mac::StackAlignment::leading);
    stack_->setSpacing(2);
    addSubview(stack_);
    setFixedWidth(width);
    // The stack must already exist here, as `heightForWidth` measures it.
    setFixedHeight(heightForWidth(width));
    setFrameSize({width, heightForWidth(width)});
    setAccessibilityLabel(title + " " + hint);
}

void ChoiceCard::setSelected(bool selected) {
    selected_ = selected;
    // The state is also given as the accessibility value, since the drawing alone would not tell a
    // screen reader which answer is chosen.
    setAccessibilityValue(selected ? "selected" : "");
    setNeedsDisplay();
}

std::string ChoiceCard::accessibilityRole() const {
    return mac::Role::radioButton;
}

double ChoiceCard::heightForWidth(double width) const {
    // At a width of 300 the text wraps within 276 points, and 20 points are added to its height.
    return stack_->heightForWidth(width - 2 * leading) + 2 * vertical;
}

mac::Size ChoiceCard::fittingSize() const {
    return {width_, heightForWidth(width_)};
}

void ChoiceCard::layout() {
    const mac::Rect b = bounds();
    const double height = stack_->heightForWidth(b.width() - 2 * leading);
    // The stack's top stands 10 points below the card's top, whichever way the card is drawn.
    const double y = isFlipped() ? vertical : b.height() - vertical - height;
    stack_->setFrame({leading, y, b.width() - 2 * leading, height});
    mac::View::layout();
}

void ChoiceCard::draw(mac::GraphicsContext& context, const mac::Rect& dirty) {
    const mac::Rect b = bounds();
    // The outline is inset by one point because a stroke is centred on its path: the 2-point line
    // of a selected card then just reaches the bounds and is not clipped.
    const mac::Path path =
        mac::Path::roundedRect({b.minX() + 1, b.minY() + 1, b.width() - 2, b.height() - 2}, 9, 9);
    const mac::Color accent = mac::Color::controlAccent();
    context.setFillColor(selected_ ? accent.withAlpha(0.12) : cardColour());
    context.fillPath(path);
    context.setStrokeColor(selected_ ? accent : cardBorder());
    context.setLineWidth(selected_ ? 2 : 1);
    context.strokePath(path);
}

void ChoiceCard::mouseUp(const mac::MouseEvent& e) {
    // The event's position is in window coordinates and is converted before the test. A release
    // outside the card cancels the click.
    if (bounds().contains(convertFrom(e.locationInWindow, nullptr)) && action_)
        action_();
}

bool ChoiceCard::accessibilityPerformPress() {
    if (action_)
        action_();
    // The press is reported as handled even when the card has no action.
    return true;
}

void ChoiceCard::resetCursorRects() {
    addCursorRect(bounds(), mac::CursorShape::pointingHand);
}

}  // namespace cv
