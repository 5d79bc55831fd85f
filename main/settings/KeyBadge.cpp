/*
 * Draws a short text as a bordered cap that fits it tightly, and acts as a button if it was given
 * an action. That one choice, made at construction, decides the tooltip, cursor, accessibility
 * role and mouse handling. Colours are worked out again whenever the window or appearance changes.
 */
#include "main/settings/KeyBadge.h"

#include <cmath>

namespace cv {

KeyBadge::KeyBadge(const std::string& text, std::function<void()> action)
    : text_(text), action_(std::move(action)) {
    label_ = mac::TextField::label(text);
    label_->setFont(mac::Font::system(11, mac::FontWeight::medium));
    label_->setTextColor(mac::Color::label());
    label_->setFrameSize(label_->intrinsicContentSize());
    // The badge itself is the accessibility element, so the label inside is left out and the text
    // isn't met twice.
    label_->setAccessibilityElement(false);
    addSubview(label_);
    setWantsLayer(true);
    layer()->cornerRadius = 5;
    layer()->borderWidth = 1;
    const mac::Size size = label_->fittingSize();
    // A text 20.3 wide gives 21 + 14 = 35, about 7 points on each side. The 4 points of height
    // match the 2 above and below in layout().
    setFixedWidth(std::ceil(size.width) + 14);
    setFixedHeight(size.height + 4);
    setFrameSize(fittingSize());
    setHuggingPriority(1000, mac::LayoutAxis::horizontal);
    if (action_)
        setToolTip("Change this shortcut");
    updateLayer();
}

void KeyBadge::updateLayer() {
    const mac::Appearance a = effectiveAppearance();
    mac::DrawingAppearance scope(a);
    // A layer keeps plain colour values that don't follow light or dark mode, so the label colour
    // is resolved here for the current appearance.
    mac::RGBA fill = mac::Color::label().resolved(a);
    mac::RGBA border = fill;
    fill.a = 0.07;
    border.a = 0.18;
    layer()->backgroundColor = fill;
    layer()->borderColor = border;
    setNeedsDisplay();
}

void KeyBadge::layout() {
    const mac::Rect b = bounds();
    const mac::Size text = label_->fittingSize();
    label_->setFrame({(b.width() - text.width) / 2, 2, text.width, std::max(0.0, b.height() - 4)});
}

void KeyBadge::mouseDown(const mac::MouseEvent& e) {
    // With an action the press is kept here and not passed on; mouseUp() then decides whether it
    // counts.
    if (!action_)
        mac::View::mouseDown(e);
}

void KeyBadge::mouseUp(const mac::MouseEvent& e) {
    if (!action_) {
        mac::View::mouseUp(e);
        return;
    }
    if (!bounds().contains(convertFrom(e.locationInWindow, nullptr)))
        return;
    // The action rebuilds the page this badge sits in.
    auto keep = weak_from_this().lock();
    // The badge and a copy of its action are held until the call returns, since the rebuild can
    // release both.
    auto action = action_;
    action();
}

void KeyBadge::resetCursorRects() {
    if (action_)
        addCursorRect(bounds(), mac::CursorShape::pointingHand);
}

std::string KeyBadge::accessibilityRole() const {
    return action_ ? mac::Role::button : mac::Role::staticText;
}

bool KeyBadge::accessibilityPerformPress() {
    if (!action_)
        return false;
    auto keep = weak_from_this().lock();
    auto action = action_;
    action();
    return true;
}

}  // namespace cv
