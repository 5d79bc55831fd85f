/*
 * Draws a feedback kind as a card that behaves like a radio button. The card doesn't select
 * itself: a click or an accessibility press runs the action, and the owner answers with
 * setSelected(), which redraws the card and updates its accessibility value. The width is fixed at
 * construction, and the height follows from how the hint wraps.
 */
#include "main/onboarding/KindCard.h"

#include <algorithm>

#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/look/ReadableColours.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

constexpr double kindCardTop = 10, kindCardBottom = 10, kindCardLeading = 12, kindCardTrailing = 7,
                 kindCardMinHeight = 62;

}  // namespace

KindCard::KindCard(FeedbackKind kind, double width, std::function<void()> action)
    : kind(kind), action(std::move(action)), width_(width) {
    auto symbol =
        mac::ImageView::make(mac::Picture::symbol(std::string(kind.symbol())).value_or(mac::Picture()));
    symbol->setContentTintColor(mac::Color::label());
    auto title = mac::TextField::label(std::string(kind.title()));
    title->setFont(mac::Font::system(13, mac::FontWeight::semibold));
    auto topLine = mac::StackView::make(mac::LayoutAxis::horizontal, {symbol, title});
    topLine->setSpacing(5);
    auto hint = mac::TextField::wrappingLabel(std::string(kind.hint()));
    hint->setFont(mac::Font::system(11));
    hint->setTextColor(ReadableColours::secondaryText());
    // 19 is the leading 12 plus the trailing 7, so the hint wraps at the width layout() gives the
    // column.
    hint->setPreferredMaxLayoutWidth(width - 19);
    column_ = mac::StackView::make(mac::LayoutAxis::vertical, {topLine, hint});
    column_->setAlignment(mac::StackAlignment::leading);
    column_->setSpacing(3);
    addSubview(column_);
    setFixedWidth(width);
    setAccessibilityElement(true);
    setAccessibilityRole(mac::Role::radioButton);
    setAccessibilityLabel(std::string(kind.title()));
    // Has to follow the creation of column_, which fittingSize() measures.
    setFrameSize(fittingSize());
}

void KindCard::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
    setAccessibilityValue(selected ? "selected" : "");
}

// Ignores the width asked about and measures at the card's own. A column 40 high needs 60 with its
// margins and is raised to the minimum of 62; one 50 high gives 70.
double KindCard::heightForWidth(double) const {
    return std::max(kindCardMinHeight, column_->heightForWidth(width_ - kindCardLeading - kindCardTrailing) +
                                           kindCardTop + kindCardBottom);
}

mac::Size KindCard::fittingSize() const {
    return {width_, heightForWidth(width_)};
}

void KindCard::layout() {
    const mac::Rect b = bounds();
    const double width = std::max(0.0, b.width() - kindCardLeading - kindCardTrailing);
    const double height = column_->heightForWidth(width);
    // Keeps the column at the top in either coordinate direction. Unflipped, a card 62 high with a
    // column of 40 puts it at 62 - 10 - 40 = 12, so spare height falls below the text.
    const double y = isFlipped() ? b.minY() + kindCardTop : b.maxY() - kindCardTop - height;
    column_->setFrame({b.minX() + kindCardLeading, y, width, height});
    mac::View::layout();
}

void KindCard::draw(mac::GraphicsContext& context, const mac::Rect& dirty) {
    const mac::Rect b = bounds();
    // A stroke is centred on its path, so the 2-point selected border reaches 1 point outwards.
    // Insetting the shape by 1 keeps it from being cut off at the card's edge.
    const mac::Rect shape{b.minX() + 1, b.minY() + 1, std::max(0.0, b.width() - 2),
                          std::max(0.0, b.height() - 2)};
    const auto path = mac::Path::roundedRect(shape, 9, 9);
    if (selected_) {
        context.setFillColor(mac::Color::controlAccent().withAlpha(0.12));
        context.setStrokeColor(mac::Color::controlAccent());
        context.setLineWidth(2);
    } else {
        context.setFillColor(cardColour());
        context.setStrokeColor(cardBorder());
        context.setLineWidth(1);
    }
    context.fillPath(path);
    context.strokePath(path);
}

void KindCard::mouseUp(const mac::MouseEvent& e) {
    // Acts on release, and only inside the card, so dragging off before letting go cancels the
    // click.
    if (bounds().contains(convertFrom(e.locationInWindow, nullptr)) && action)
        action();
}

bool KindCard::accessibilityPerformPress() {
    if (action)
        action();
    return true;
}

void KindCard::resetCursorRects() {
    addCursorRect(bounds(), mac::CursorShape::pointingHand);
}

}  // namespace cv
