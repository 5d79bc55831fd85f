#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/TextEditing.h"

namespace mac {

// A multi-line text view with the Mac's editing keys. Subclasses may draw over it (a
// placeholder), take over paste, and hear of every change.
class TextView : public Control {
  public:
    explicit TextView(Rect frame = {});

    std::string string() const { return editor_.text(); }
    void setString(const std::string& s);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) {
        textColor_ = std::move(c);
        setNeedsDisplay();
    }
    Size textContainerInset() const { return inset_; }
    void setTextContainerInset(Size s) {
        inset_ = s;
        setNeedsDisplay();
    }
    bool isEditable() const { return editable_; }
    void setEditable(bool e) {
        editable_ = e;
        setNeedsDisplay();
    }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool d) {
        drawsBackground_ = d;
        setNeedsDisplay();
    }
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) {
        background_ = std::move(c);
        setNeedsDisplay();
    }
    TextEditing& editor() { return editor_; }
    // Called after every change the user makes.
    void setOnTextChange(std::function<void(TextView&)> f) { onChange_ = std::move(f); }

    // Called after every change of the selection, a move of the caret included.
    void setOnSelectionChange(std::function<void(TextView&)> f) { onSelectionChange_ = std::move(f); }
    TextEditing::Range selectedRange() const { return editor_.selection(); }
    void setSelectedRange(TextEditing::Range r);

    // Inserts the clipboard's text at the selection.
    virtual void paste();
    // Runs after every change of the text by the user.
    virtual void didChangeText();
    // Types text at the selection, as the keyboard does.
    void insertText(const std::string& s);

    double heightForWidth(double width) const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& e) override;
    bool performStandardAction(StandardAction action) override;
    // A click puts the insertion point at the nearest character, Shift+click extends the
    // selection, a double click selects a word and a triple click a line; a drag then extends by
    // the same unit.
    void mouseDown(const MouseEvent& e) override;
    void mouseDragged(const MouseEvent& e) override;
    // The character offset nearest a point of the view, and the insertion point's rectangle at an
    // offset, in the view's coordinates.
    size_t characterIndexAt(Point p) const;
    Rect caretRect(size_t index) const;
    // Scrolls the enclosing scroll view the least that shows the insertion point.
    void scrollCaretToVisible();
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void resetCursorRects() override { addCursorRect(bounds(), CursorShape::iBeam); }
    std::string accessibilityRole() const override { return Role::textArea; }
    std::string accessibilityValue() const override { return editor_.text(); }
    std::string className() const override { return "TextView"; }

  private:
    TextEditing editor_{true};
    Color textColor_ = Color::text();
    Size inset_{0, 0};
    bool editable_ = true;
    bool drawsBackground_ = true;
    Color background_ = Color::textBackground();
    std::function<void(TextView&)> onChange_;
    std::function<void(TextView&)> onSelectionChange_;
    // Tells the selection listener when the selection is no longer `before`, and keeps the
    // insertion point in view.
    void reportSelection(TextEditing::Range before);
    // Where the text is laid out.
    Rect textRect() const;
    // The unit a mouse press selects by (1: characters, 2: words, 3: lines) and the range it first
    // selected, which a drag keeps.
    int pressUnit_ = 1;
    size_t pressFrom_ = 0;
    size_t pressTo_ = 0;
};

}  // namespace mac
