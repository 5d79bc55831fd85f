#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Accessibility.h"

namespace mac::sim {

// A Mac text view: text in UTF-16 code units, a selection with an anchor, a vertical scroll
// position and an undo history. Its keys are the Mac's: Command+arrows go to the line or
// document ends, Option+arrows move by word, Shift extends the selection, and Home, End, Page Up
// and Page Down only scroll; they never move the insertion point.
class TextView {
  public:
    static constexpr double lineHeight = 16;
    static constexpr double inset = 8;

    explicit TextView(std::string_view utf8 = {});

    // Told after every change of the text, the selection or the scroll position, whatever made
    // it (keys, menu items, Accessibility, the mouse), so that the view's window redraws.
    std::function<void()> changed;

    const std::u16string& text() const { return text_; }
    std::string utf8() const;
    // The selection; a length of 0 is the insertion point.
    TextRange selection() const;
    // Clamped to the text.
    void setSelection(TextRange range);
    // Replaces the whole text as one undoable change; the insertion point goes to the end.
    void setText(std::string_view utf8);
    // Replaces the selection with the text (typing, pasting).
    void insert(std::u16string_view s, bool typing = false);
    std::string selectedUtf8() const;

    double scrollY() const { return scrollY_; }
    void setScrollY(double y);
    double maxScroll() const;
    void setVisibleHeight(double h) { visibleHeight_ = h; }
    double visibleHeight() const { return visibleHeight_; }
    // 0 at the top, 1 at the bottom.
    double scrollFraction() const;
    void setScrollFraction(double f);
    // Line number (0-based) of the insertion point.
    int64_t caretLine() const;
    // The moving end of the selection (the insertion point when nothing is selected).
    int64_t caret() const { return caret_; }
    // Scrolls the least that shows the insertion point's line.
    void scrollToCaret();

    // The mouse. A press puts the insertion point at `pos` (with Shift it extends the
    // selection); a second press selects the word there and a third the line (paragraph); a drag
    // then extends the selection by characters, words or lines from where it began.
    void press(int64_t pos, int clicks, bool extend);
    void dragTo(int64_t pos);
    // The start of each line and its length (without its line break), in UTF-16 units.
    int64_t lineStartOf(int64_t line) const;
    int64_t lineLength(int64_t line) const;
    int64_t lines() const { return lineCount(); }

    // A key-down with the modifiers (Shift, Control, Option, Command bits of the flags) and the
    // text it types. Answers whether the view used it.
    bool keyDown(uint16_t keyCode, uint64_t modifiers, std::string_view typed);

    void selectAll();
    void copy() const;
    void cut();
    void paste();
    void undo();
    void redo();
    bool canUndo() const { return !undo_.empty(); }

  private:
    struct Snapshot {
        std::u16string text;
        int64_t anchor;
        int64_t caret;
    };
    void remember(bool typing);
    void replace(int64_t from, int64_t to, std::u16string_view s, bool typing);
    void moveTo(int64_t pos, bool extend);
    int64_t lineStart(int64_t pos) const;
    int64_t lineEnd(int64_t pos) const;
    int64_t wordLeft(int64_t pos) const;
    int64_t wordRight(int64_t pos) const;
    int64_t verticalMove(int64_t pos, int lines) const;
    int64_t lineCount() const;

    std::u16string text_;
    int64_t anchor_ = 0;
    int64_t caret_ = 0;
    double scrollY_ = 0;
    double visibleHeight_ = 300;
    void notify();
    std::pair<int64_t, int64_t> unitAt(int64_t pos, int clicks) const;

    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    bool lastWasTyping_ = false;
    // The unit a mouse press selects by (1: characters, 2: words, 3: lines) and the range it
    // first selected, which a drag keeps.
    int pressUnit_ = 1;
    int64_t pressFrom_ = 0;
    int64_t pressTo_ = 0;
};

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

}  // namespace mac::sim
