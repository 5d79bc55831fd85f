#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextEditing.h"

namespace mac {

// A text field: a label when not editable (one line, or wrapping to a width), or an editable
// field with the Mac's editing keys while it is the first responder.
class TextField : public Control {
  public:
    explicit TextField(Rect frame = {});

    // A one-line label; text that does not fit is clipped unless the line-break mode says
    // otherwise.
    static std::shared_ptr<TextField> label(const std::string& text);
    // A label that wraps at word boundaries to its width (or its preferred maximum width).
    static std::shared_ptr<TextField> wrappingLabel(const std::string& text);
    // An editable, bordered field.
    static std::shared_ptr<TextField> field(const std::string& text = "");

    std::string stringValue() const;
    void setStringValue(const std::string& s);
    // The text with the field's font and colour wherever its runs have none.
    AttributedString attributedStringValue() const;
    void setAttributedStringValue(const AttributedString& s);
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string p) {
        placeholder_ = std::move(p);
        setNeedsDisplay();
    }

    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) {
        textColor_ = std::move(c);
        setNeedsDisplay();
    }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a) {
        alignment_ = a;
        setNeedsDisplay();
    }
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode m);
    int maximumNumberOfLines() const { return maximumLines_; }
    void setMaximumNumberOfLines(int n) {
        maximumLines_ = n;
        setNeedsDisplay();
    }
    // Whether the cell wraps its text onto more lines.
    bool wraps() const { return wraps_; }
    void setWraps(bool w) {
        wraps_ = w;
        setNeedsDisplay();
    }
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double w) {
        preferredMaxLayoutWidth_ = w;
        setNeedsDisplay();
    }

    bool isEditable() const { return editable_; }
    void setEditable(bool e) {
        editable_ = e;
        setNeedsDisplay();
    }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool s) {
        selectable_ = s;
        setNeedsDisplay();
    }
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool b) {
        bezeled_ = b;
        setNeedsDisplay();
    }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool d) {
        drawsBackground_ = d;
        setNeedsDisplay();
    }
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c) {
        backgroundColor_ = std::move(c);
        setNeedsDisplay();
    }

    // True when the text does not fit the field's width: clipped or shortened with an ellipsis
    // on one line, or more lines than it can show.
    bool isTruncated() const;
    // Where the cell draws its text within its bounds, and how it fits the text there.
    Rect titleRect() const { return textRect(); }
    TextDrawOptions titleDrawOptions() const;

    // Called after every change the user makes to the text.
    void setOnTextChange(std::function<void(TextField&)> f) { onTextChange_ = std::move(f); }
    // The field editor's standard key-binding commands while editing ("insertNewline:" for
    // Return and Enter, "cancelOperation:" for Escape, "insertTab:", "moveUp:", "moveDown:",
    // "scrollToBeginningOfDocument:" and "scrollToEndOfDocument:" for Home and End,
    // "moveToBeginningOfDocument:" and "moveToEndOfDocument:" for Command+Up and Command+Down) go
    // to this delegate first; when it answers true the command is taken, otherwise the field
    // does its default.
    using CommandHandler = std::function<bool(TextField&, std::string_view command)>;
    void setCommandHandler(CommandHandler f) { onCommand_ = std::move(f); }
    // The field editor's selection while editing.
    TextEditing& editor() { return editor_; }
    bool isEditing() const { return editing_; }

    Size intrinsicContentSize() const override;
    double heightForWidth(double width) const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyDown(const KeyEvent& e) override;
    bool performStandardAction(StandardAction action) override;
    void mouseDown(const MouseEvent& e) override;
    // A drag from a click extends the selection by characters, or by words after a double click.
    void mouseDragged(const MouseEvent& e) override;
    void resetCursorRects() override;

    bool isAccessibilityElement() const override;
    std::string accessibilityRole() const override;
    std::string accessibilityLabel() const override;
    std::string accessibilityValue() const override;
    std::string className() const override { return "TextField"; }

  protected:
    // Text insets of the cell.
    double horizontalInset() const { return bezeled_ ? 4 : 2; }
    double verticalInset() const { return bezeled_ ? 3 : 0; }
    virtual void textDidChange();
    // Where the text goes, and the field's frame and background under it.
    virtual Rect textRect() const;
    virtual void drawBezel(GraphicsContext& context);

  private:
    AttributedString text_;
    std::string placeholder_;
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::natural;
    LineBreakMode lineBreakMode_ = LineBreakMode::byClipping;
    int maximumLines_ = 1;
    bool wraps_ = false;
    double preferredMaxLayoutWidth_ = 0;
    bool editable_ = false;
    bool selectable_ = false;
    bool bezeled_ = false;
    bool drawsBackground_ = false;
    Color backgroundColor_ = Color::textBackground();
    TextEditing editor_;
    bool editing_ = false;
    // A selectable label that is first responder: its text can be selected and copied.
    bool selecting_ = false;
    std::function<void(TextField&)> onTextChange_;
    CommandHandler onCommand_;
    // The unit the last press selected by (1: characters, 2: words, 3: all) and what it selected.
    int pressUnit_ = 1;
    size_t pressFrom_ = 0;
    size_t pressTo_ = 0;
};

}  // namespace mac
