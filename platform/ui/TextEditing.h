#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Event.h"

namespace mac {

// The editing state behind text fields and text views: the text, the selection and the undo
// history, with the Mac's caret keys. Offsets are byte offsets into UTF-8 text, always on
// character boundaries.
class TextEditing {
  public:
    struct Range {
        size_t location = 0;
        size_t length = 0;
        size_t end() const { return location + length; }
        bool operator==(const Range&) const = default;
    };

    explicit TextEditing(bool multiLine = false) : multiLine_(multiLine) {}

    const std::string& text() const { return text_; }
    // Replaces the text from outside (not undoable); the caret goes to the end.
    void setText(std::string text);
    Range selection() const { return selection_; }
    void setSelection(Range r);
    // Selects from `anchor` to `caret` (either way round): the caret is the end that the
    // Shift-arrow keys move next.
    void select(size_t anchor, size_t caret);
    // The moving end of the selection.
    size_t caret() const { return selection_.location == anchor_ ? selection_.end() : selection_.location; }
    size_t anchor() const { return anchor_; }
    std::string selectedText() const;

    // Typing and the editing keys. Answers whether the key was taken; `changed` tells whether
    // the text changed.
    bool handleKey(const KeyEvent& e, bool& changed);
    // Edit menu actions; copy and cut write, paste reads the text clipboard below.
    bool perform(StandardAction action, bool& changed);
    void insert(const std::string& s);

    // The text clipboard that copy, cut and paste use. By default an in-process one; the
    // platform's pasteboard plugs in here.
    static std::function<std::string()>& clipboardReader();
    static std::function<void(const std::string&)>& clipboardWriter();

  private:
    size_t previousChar(size_t i) const;
    size_t nextChar(size_t i) const;
    size_t previousWord(size_t i) const;
    size_t nextWord(size_t i) const;
    size_t lineStart(size_t i) const;
    size_t lineEnd(size_t i) const;
    void moveTo(size_t caret, bool extend);
    void replaceSelection(const std::string& s);
    void remember();

    bool multiLine_;
    std::string text_;
    Range selection_;
    size_t anchor_ = 0;
    struct Snapshot {
        std::string text;
        Range selection;
    };
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
};

}  // namespace mac
