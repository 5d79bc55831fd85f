/*
 * Implements one control that behaves as a push button, check box, radio button or toggle
 * according to its type. Mouse clicks, key equivalents and accessibility presses all end in
 * performClick(), which updates the state and then sends the action. The intrinsic size,
 * imageRect() and draw() each work out the title and image layout, so their gaps and widths have
 * to be changed together. The title is kept as plain text and, optionally, as attributed text; the
 * plain copy decides whether there is a title at all.
 */
#include "platform/ui/Button.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace mac {

Button::Button(Rect frame) : Control(frame) {
    setFont(Font::system(Font::systemFontSize()));
}

std::shared_ptr<Button> Button::push(const std::string& title, Action action) {
    auto b = make<Button>();
    b->setTitle(title);
    b->setAction(std::move(action));
    b->setFrameSize(b->intrinsicContentSize());
    return b;
}

// Sized a second time because push() measured it with a bezel, while a check box is measured as a
// box and its title.
std::shared_ptr<Button> Button::checkBox(const std::string& title, Action action) {
    auto b = push(title, std::move(action));
    b->buttonType_ = ButtonType::checkBox;
    b->bordered_ = false;
    b->setFrameSize(b->intrinsicContentSize());
    return b;
}

// Needs no new size: radio buttons and check boxes are measured alike.
std::shared_ptr<Button> Button::radio(const std::string& title, Action action) {
    auto b = checkBox(title, std::move(action));
    b->buttonType_ = ButtonType::radio;
    return b;
}

std::shared_ptr<Button> Button::withImage(const Picture& image, Action action) {
    auto b = push("", std::move(action));
    b->setImage(image);
    // Set outright, so the result does not depend on the position setImage() settles on.
    b->imagePosition_ = ImagePosition::imageOnly;
    b->setFrameSize(b->intrinsicContentSize());
    return b;
}

void Button::setTitle(std::string t) {
    title_ = std::move(t);
    // An attributed title left in place would still be drawn instead of the new text.
    attributedTitle_.reset();
    setNeedsDisplay();
}

void Button::setAttributedTitle(std::optional<AttributedString> t) {
    attributedTitle_ = std::move(t);
    // Clearing the attributed title keeps title_, so the button falls back to the plain text of
    // its last title.
    if (attributedTitle_)
        title_ = attributedTitle_->string();
    setNeedsDisplay();
}

void Button::setImage(Picture image) {
    image_ = std::move(image);
    // A position is picked only while there is none. With no title yet it becomes imageOnly, and a
    // later setTitle() does not change that, so the title has to be set first if both are to show.
    if (imagePosition_ == ImagePosition::noImage && !image_.empty())
        imagePosition_ = title_.empty() ? ImagePosition::imageOnly : ImagePosition::imageLeft;
    setNeedsDisplay();
}

bool Button::showsState() const {
    switch (buttonType_) {
        case ButtonType::checkBox:
        case ButtonType::radio:
        case ButtonType::toggle:
        case ButtonType::pushOnPushOff:
        case ButtonType::onOff:
            return true;
        default:
            return false;
    }
}

void Button::performClick() {
    if (!isEnabled())
        return;
    if (showsState()) {
        // A click never turns a radio button off, and turning off the others in its group is not
        // done here. Other types toggle, with mixed going to on.
        if (buttonType_ == ButtonType::radio)
            state_ = ControlState::on;
        else if (state_ == ControlState::on)
            state_ = ControlState::off;
        else
            state_ = ControlState::on;
    }
    setNeedsDisplay();
    // Sent last, so the action reads the new state.
    sendAction();
}

namespace {

double controlHeight(ControlSize s) {
    switch (s) {
        case ControlSize::small:
            return 18;
        case ControlSize::mini:
            return 15;
        case ControlSize::large:
            return 28;
        default:
            return 21;
    }
}

}  // namespace

Size Button::intrinsicContentSize() const {
    AttributedString text = attributedTitle_ ? attributedTitle_->withDefaults(font(), Color::label())
                                             : AttributedString(title_, {font(), Color::label()});
    // Rounded up so that a fractional width does not cut the title short.
    double textWidth = title_.empty() ? 0 : std::ceil(text.size().width);
    double textHeight = std::ceil(font().lineHeight());
    bool hasImage = !image_.empty() && imagePosition_ != ImagePosition::noImage;
    Size imageSize = hasImage ? image_.size() : Size{};
    if (buttonType_ == ButtonType::checkBox || buttonType_ == ButtonType::radio) {
        double box = controlSize() == ControlSize::small ? 12 : 14;
        // The box, a gap of 4, the title and 2 to spare: with a title 50 wide, a regular check box
        // is 14 + 4 + 50 + 2 = 70 wide. draw() starts the title at box + 5, which leaves it 51.
        return {box + (textWidth > 0 ? 4 + textWidth : 0) + 2, std::max(box + 2, textHeight)};
    }
    double content = textWidth;
    if (hasImage)
        content = imagePosition_ == ImagePosition::imageOnly
                      ? imageSize.width
                      : textWidth + imageSize.width + (textWidth > 0 ? 4 : 0);
    if (!bordered_)
        return {content, std::max(textHeight, imageSize.height)};
    double padding = bezelStyle_ == BezelStyle::push ? 14 : 8;
    double height = std::max(controlHeight(controlSize()), imageSize.height + 6);
    // A push bezel around a title 50 wide is 50 + 2 * 14 = 78 wide; with no content the 28 of
    // padding is raised to 32. An image 20 high makes a regular button 26 high instead of 21.
    return {std::max(content + 2 * padding, bezelStyle_ == BezelStyle::push ? 32.0 : 0.0), height};
}

namespace {

// Where a button of `bounds` draws an image of `imageSize` at `position`, beside a title
// `textWidth` wide: the image and the title are centred together, 4 points apart.
Rect placeImage(const Rect& bounds, Size imageSize, ImagePosition position, double textWidth) {
    const double contentWidth = position == ImagePosition::imageOnly
                                    ? imageSize.width
                                    : textWidth + imageSize.width + (textWidth > 0 ? 4 : 0);
    // Content wider than the button starts at the left edge instead of at a negative x. In a
    // button 100 wide, an image of 16 and a title of 40 take 60 together, so x is 20; an image on
    // the right then goes to 20 + 40 + 4 = 64.
    const double x = std::max(0.0, (bounds.width() - contentWidth) / 2);
    Rect rect{x, (bounds.height() - imageSize.height) / 2, imageSize.width, imageSize.height};
    if (position == ImagePosition::imageRight)
        rect.origin.x = x + textWidth + 4;
    return rect;
}

}  // namespace

Rect Button::imageRect() const {
    // Check boxes and radio buttons have no image rectangle because draw() returns before it
    // reaches the image.
    if (image_.empty() || imagePosition_ == ImagePosition::noImage || buttonType_ == ButtonType::checkBox ||
        buttonType_ == ButtonType::radio)
        return {};
    const AttributedString text = attributedTitle_ ? attributedTitle_->withDefaults(font(), Color::label())
                                                   : AttributedString(title_, {font(), Color::label()});
    return placeImage(bounds(), image_.size(), imagePosition_,
                      title_.empty() ? 0 : std::ceil(text.size().width));
}

void Button::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = bounds();
    bool enabled = isEnabled();
    // A tint wins over the label colours, even on a disabled button.
    Color labelColour = tint_.value_or(enabled ? Color::label() : Color::tertiaryLabel());
    AttributedString text = attributedTitle_ ? *attributedTitle_ : AttributedString(title_);

    if (buttonType_ == ButtonType::checkBox || buttonType_ == ButtonType::radio) {
        double box = controlSize() == ControlSize::small ? 12 : 14;
        double y = context.isFlipped() ? (b.height() - box) / 2 : (b.height() - box) / 2;
        Rect boxRect{1, y, box, box};
        // Mixed is filled like on; only the mark inside differs.
        bool on = state_ != ControlState::off;
        context.setFillColor(on ? Color::controlAccent() : Color::controlBackground());
        Path shape =
            buttonType_ == ButtonType::radio ? Path::oval(boxRect) : Path::roundedRect(boxRect, 3, 3);
        context.fillPath(shape);
        context.setStrokeColor(Color::lightDark({0, 0, 0, 0.25}, {1, 1, 1, 0.25}));
        context.setLineWidth(1);
        context.strokePath(shape);
        if (on) {
            context.setStrokeColor(Color::whiteColor());
            context.setFillColor(Color::whiteColor());
            context.setLineWidth(2);
            context.setLineCap(LineCap::round);
            if (buttonType_ == ButtonType::radio) {
                context.fillOval(insetRect(boxRect, box * 0.32, box * 0.32));
            } else if (state_ == ControlState::mixed) {
                context.strokeLine({boxRect.minX() + 3.5, boxRect.midY()},
                                   {boxRect.maxX() - 3.5, boxRect.midY()});
            } else {
                Path tick;
                // The sign follows the direction of y so that the tick's corner is always the low
                // point: in a flipped context the corner is at midY + 3 and the end at midY - 3.5.
                double top = context.isFlipped() ? -1 : 1;
                tick.moveTo({boxRect.minX() + 3.5, boxRect.midY()});
                tick.lineTo({boxRect.minX() + 6, boxRect.midY() - top * 3});
                tick.lineTo({boxRect.maxX() - 3, boxRect.midY() + top * 3.5});
                context.strokePath(tick);
            }
        }
        context.drawText(text.withDefaults(font(), labelColour),
                         {box + 5, 0, b.width() - box - 5, b.height()},
                         {LineBreakMode::byTruncatingTail, 1, true});
        return;
    }

    // A destructive button never wears the accent, even as the default: its title shows red. A
    // disabled button wears neither the accent nor its bezel colour: it draws as any disabled
    // button, so it never reads as the action Return would take.
    bool accent =
        enabled && !destructive_ && (isDefaultButton() || (showsState() && state_ == ControlState::on));
    if (bordered_) {
        Rect bezel = insetRect(b, 0.5, 1);
        double radius = bezelStyle_ == BezelStyle::circular ? bezel.height() / 2
                        : bezelStyle_ == BezelStyle::inlineBadge || bezelStyle_ == BezelStyle::recessed
                            ? bezel.height() / 2
                            : 5;
        Color fill = bezelColor_ && enabled ? *bezelColor_
                     : accent               ? Color::controlAccent()
                                            : Color::lightDark({1, 1, 1, 1}, {0.4, 0.4, 0.4, 1});
        // While pressed, this fill also replaces a custom bezel colour.
        if (highlighted_)
            fill = accent ? Color::selectedContent()
                          : Color::lightDark({0.85, 0.85, 0.85, 1}, {0.5, 0.5, 0.5, 1});
        context.setFillColor(fill);
        context.fillRoundedRect(bezel, radius);
        if (!accent) {
            context.setStrokeColor(Color::lightDark({0, 0, 0, 0.18}, {1, 1, 1, 0.1}));
            context.setLineWidth(1);
            context.strokeRoundedRect(bezel, radius);
        }
        if (accent && !tint_)
            labelColour = Color::whiteColor();
        // This never competes with the white above, since accent already excludes destructive
        // buttons. A tint overrides both.
        if (destructive_ && !tint_)
            labelColour = Color::systemRed();
    } else if (highlighted_) {
        context.setAlpha(0.6);
    }
    // The bezel is already painted, so this fades only the image and the title.
    if (!enabled)
        context.setAlpha(0.5);

    bool hasImage = !image_.empty() && imagePosition_ != ImagePosition::noImage;
    Size imageSize = hasImage ? image_.size() : Size{};
    AttributedString styled = text.withDefaults(font(), labelColour);
    double textWidth = title_.empty() ? 0 : std::ceil(styled.size().width);
    double lineHeight = std::ceil(font().lineHeight());
    // Has to give the same width as placeImage(), or the title and the image would be centred
    // differently.
    double contentWidth = imagePosition_ == ImagePosition::imageOnly || !hasImage
                              ? (hasImage ? imageSize.width : textWidth)
                              : textWidth + imageSize.width + (textWidth > 0 ? 4 : 0);
    double x = std::max(0.0, (b.width() - contentWidth) / 2);
    if (hasImage) {
        // From here x is where the title starts. Only an image before the title moves it: with the
        // image of 16 and title of 40 in a width of 100, from 20 to 40.
        if (imagePosition_ != ImagePosition::imageRight && imagePosition_ != ImagePosition::imageOnly)
            x += imageSize.width + 4;
        context.drawImage(image_, placeImage(b, imageSize, imagePosition_, textWidth), 1, labelColour);
    }
    if (!title_.empty() && imagePosition_ != ImagePosition::imageOnly) {
        ParagraphStyle p;
        // x already centres the content; centring the text again would shift it away from the
        // image.
        p.alignment = TextAlignment::left;
        context.drawText(styled, {x, (b.height() - lineHeight) / 2, b.width() - x, lineHeight},
                         {LineBreakMode::byTruncatingTail, 1, false});
    }
}

void Button::mouseDown(const MouseEvent& e) {
    if (!isEnabled())
        return;
    // Drags and releases count only after a press that began here while the button was enabled.
    tracking_ = true;
    highlighted_ = true;
    setNeedsDisplay();
}

void Button::mouseDragged(const MouseEvent& e) {
    if (!tracking_)
        return;
    // Tracking goes on outside the button, so the pointer can come back and still click.
    highlighted_ = bounds().contains(convertFrom(e.locationInWindow, nullptr));
    setNeedsDisplay();
}

void Button::mouseUp(const MouseEvent& e) {
    if (!tracking_)
        return;
    // Cleared before the click is performed, so the action finds the button no longer pressed.
    tracking_ = false;
    highlighted_ = false;
    setNeedsDisplay();
    // A release outside the button cancels the click.
    if (bounds().contains(convertFrom(e.locationInWindow, nullptr)))
        performClick();
}

bool Button::performKeyEquivalent(const KeyEvent& e) {
    if (keyEquivalent_.empty() || !isEnabled() || isHiddenOrHasHiddenAncestor())
        return false;
    // Other modifier flags, such as caps lock, are dropped so they cannot spoil an exact match
    // with keyMask_.
    uint64_t mods = e.modifierFlags & (ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option |
                                       ModifierFlag::command);
    bool matches = false;
    // Return and Escape are recognised by key code, the rest by their characters.
    if (keyEquivalent_ == "\r")
        matches = e.keyCode == KeyCode::returnKey && mods == keyMask_;
    else if (keyEquivalent_ == "\x1b")
        matches = e.keyCode == KeyCode::escape && mods == keyMask_;
    else
        matches = e.charactersIgnoringModifiers == keyEquivalent_ && mods == keyMask_;
    if (!matches)
        return false;
    performClick();
    return true;
}

// Role::group is taken to mean that no role was given.
std::string Button::accessibilityRole() const {
    // A role given to the button (a rating star acting as a radio button) stands.
    if (std::string own = View::accessibilityRole(); own != Role::group)
        return own;
    if (buttonType_ == ButtonType::checkBox)
        return Role::checkBox;
    if (buttonType_ == ButtonType::radio)
        return Role::radioButton;
    return Role::button;
}

// Falls back from an explicit label to the title, then to the image's description, so a button
// with only an image can still have a name.
std::string Button::accessibilityLabel() const {
    std::string own = View::accessibilityLabel();
    if (!own.empty())
        return own;
    if (!title_.empty())
        return title_;
    return image_.accessibilityDescription();
}

std::string Button::accessibilityValue() const {
    if (!showsState())
        return View::accessibilityValue();
    return state_ == ControlState::on ? "1" : state_ == ControlState::mixed ? "2" : "0";
}

bool Button::accessibilityPerformPress() {
    // performClick() would ignore a disabled button silently; returning false tells the caller
    // that nothing was pressed.
    if (!isEnabled())
        return false;
    performClick();
    return true;
}

}  // namespace mac
