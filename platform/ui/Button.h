#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Picture.h"

namespace mac {

// Bezel styles, with the platform's raw values.
enum class BezelStyle {
    push = 1,  // the rounded push button
    regularSquare = 2,
    disclosure = 5,
    shadowlessSquare = 6,
    circular = 7,
    texturedSquare = 8,
    helpButton = 9,
    smallSquare = 10,
    texturedRounded = 11,
    roundRect = 12,
    recessed = 13,
    roundedDisclosure = 14,
    inlineBadge = 15
};

// Button kinds, with the platform's raw values.
enum class ButtonType {
    momentaryLight = 0,
    pushOnPushOff = 1,
    toggle = 2,
    checkBox = 3,
    radio = 4,
    momentaryChange = 5,
    onOff = 6,
    momentaryPushIn = 7
};

enum class ImagePosition {
    noImage,
    imageOnly,
    imageLeft,
    imageRight,
    imageBelow,
    imageAbove,
    imageOverlaps,
    imageLeading
};

namespace ControlState {
inline constexpr int mixed = -1;
inline constexpr int off = 0;
inline constexpr int on = 1;
}  // namespace ControlState

// A push button, check box or radio button that runs its action when clicked, pressed through
// Accessibility, or by its key equivalent.
class Button : public Control {
  public:
    explicit Button(Rect frame = {});
    static std::shared_ptr<Button> push(const std::string& title, Action action = nullptr);
    static std::shared_ptr<Button> checkBox(const std::string& title, Action action = nullptr);
    static std::shared_ptr<Button> radio(const std::string& title, Action action = nullptr);
    static std::shared_ptr<Button> withImage(const Picture& image, Action action = nullptr);

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(std::optional<AttributedString> t);
    const Picture& image() const { return image_; }
    void setImage(Picture image);
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition p) {
        imagePosition_ = p;
        setNeedsDisplay();
    }
    BezelStyle bezelStyle() const { return bezelStyle_; }
    void setBezelStyle(BezelStyle s) {
        bezelStyle_ = s;
        setNeedsDisplay();
    }
    ButtonType buttonType() const { return buttonType_; }
    void setButtonType(ButtonType t) {
        buttonType_ = t;
        setNeedsDisplay();
    }
    bool isBordered() const { return bordered_; }
    void setBordered(bool b) {
        bordered_ = b;
        setNeedsDisplay();
    }
    // The bezel's fill; the standard fill when unset.
    std::optional<Color> bezelColor() const { return bezelColor_; }
    void setBezelColor(std::optional<Color> c) {
        bezelColor_ = std::move(c);
        setNeedsDisplay();
    }
    std::optional<Color> contentTintColor() const { return tint_; }
    void setContentTintColor(std::optional<Color> c) {
        tint_ = std::move(c);
        setNeedsDisplay();
    }
    int state() const { return state_; }
    void setState(int s) {
        state_ = s;
        setNeedsDisplay();
    }
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool a) {
        allowsMixed_ = a;
        setNeedsDisplay();
    }
    // "\r" answers Return, "\x1b" Escape; other keys need the modifier mask (Command by default).
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) {
        keyEquivalent_ = std::move(k);
        setNeedsDisplay();
    }
    uint64_t keyEquivalentModifierMask() const { return keyMask_; }
    void setKeyEquivalentModifierMask(uint64_t m) {
        keyMask_ = m;
        setNeedsDisplay();
    }
    bool isHighlighted() const { return highlighted_; }
    // The default button of a window draws in the accent colour.
    bool isDefaultButton() const { return keyEquivalent_ == "\r"; }
    // A button whose action destroys or replaces something: its title draws in red.
    bool hasDestructiveAction() const { return destructive_; }
    void setHasDestructiveAction(bool d) {
        destructive_ = d;
        setNeedsDisplay();
    }
    // The rectangle the image is drawn in, in the button's coordinates; empty when it shows
    // none (check boxes and radio buttons draw their own box).
    Rect imageRect() const;
    // Whether the button shows an on/off state (check boxes, radio buttons, toggles).
    bool showsState() const;

    // As a click: toggles the state when the button shows one, then runs the action.
    void performClick();

    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDragged(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    bool performKeyEquivalent(const KeyEvent& e) override;

    std::string accessibilityRole() const override;
    std::string accessibilityLabel() const override;
    std::string accessibilityValue() const override;
    bool accessibilityPerformPress() override;
    std::string className() const override { return "Button"; }

  private:
    std::string title_;
    std::optional<AttributedString> attributedTitle_;
    Picture image_;
    ImagePosition imagePosition_ = ImagePosition::noImage;
    BezelStyle bezelStyle_ = BezelStyle::push;
    ButtonType buttonType_ = ButtonType::momentaryPushIn;
    bool bordered_ = true;
    std::optional<Color> bezelColor_;
    std::optional<Color> tint_;
    int state_ = ControlState::off;
    bool allowsMixed_ = false;
    bool destructive_ = false;
    std::string keyEquivalent_;
    uint64_t keyMask_ = 0;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace mac
