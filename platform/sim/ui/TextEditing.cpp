/*
 * Holds the text, selection and undo history of an editable field and applies keys and standard
 * actions to them. Positions are byte offsets into UTF-8 text; character moves step over whole
 * characters. `selection_` is an ordered range, and `anchor_` is the end that stays put while the
 * other end, the caret, moves. An edit calls `remember` to save the old state and then
 * `replaceSelection`, in that order, since undo restores what was saved. `handleKey` and `perform`
 * return whether they took the event and report separately, in `changed`, whether the text was
 * altered.
 */
#include "platform/ui/TextEditing.h"

#include <algorithm>
#include <cctype>

namespace mac {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx. In "é", bytes C3 A9, the
// second one matches.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes from 0x80 up count as word bytes, so accented letters do not split a word; non-ASCII
// punctuation counts as part of a word too. The unsigned parameter keeps `isalnum` within its
// valid range.
bool isWordByte(unsigned char c) {
    return std::isalnum(c) || c >= 0x80 || c == '_';
}

}  // namespace

namespace {

// An in-process clipboard until other functions are put in. Both defaults capture `this`, so the
// object must stay at its address, as the static in `textClipboard` does.
struct TextClipboard {
    std::string store;
    std::function<std::string()> reader = [this] { return store; };
    std::function<void(const std::string&)> writer = [this](const std::string& s) { store = s; };
};

TextClipboard& textClipboard() {
    static TextClipboard c;
    return c;
}

}  // namespace

// Returns a reference so that a host can replace the function. Replace reader and writer together:
// the default reader sees only what the default writer stored.
std::function<std::string()>& TextEditing::clipboardReader() {
    return textClipboard().reader;
}

std::function<void(const std::string&)>& TextEditing::clipboardWriter() {
    return textClipboard().writer;
}

// Puts the caret at the end. The undo history is left alone and no step is recorded.
void TextEditing::setText(std::string text) {
    text_ = std::move(text);
    selection_ = {text_.size(), 0};
    anchor_ = text_.size();
}

// Clamps both ends to the text: in a text of 5 bytes, {3, 10} becomes {3, 2}. The anchor goes to
// the start, so the caret is the end. Offsets are not moved to character borders.
void TextEditing::setSelection(Range r) {
    size_t a = std::min(r.location, text_.size());
    size_t b = std::min(r.end(), text_.size());
    selection_ = {a, b - a};
    anchor_ = a;
}

// Unlike `setSelection`, this keeps the direction: `select(5, 2)` gives the range {2, 3} with the
// anchor at 5, so a following Shift+arrow moves the end at 2.
void TextEditing::select(size_t anchor, size_t caret) {
    anchor = std::min(anchor, text_.size());
    caret = std::min(caret, text_.size());
    selection_ = {std::min(anchor, caret), std::max(anchor, caret) - std::min(anchor, caret)};
    anchor_ = anchor;
}

std::string TextEditing::selectedText() const {
    return text_.substr(selection_.location, selection_.length);
}

// In "aé", 3 bytes long, the character before offset 3 starts at 1: offset 2 is a continuation
// byte and is stepped over.
size_t TextEditing::previousChar(size_t i) const {
    if (i == 0)
        return 0;
    --i;
    while (i > 0 && isContinuation(text_[i]))
        --i;
    return i;
}

size_t TextEditing::nextChar(size_t i) const {
    if (i >= text_.size())
        return text_.size();
    ++i;
    while (i < text_.size() && isContinuation(text_[i]))
        ++i;
    return i;
}

// Skips separators first and then the word. In "foo, bar", offset 8 goes to 5, and 5 goes to 0.
// `nextWord` mirrors this and stops after a word: 0 goes to 3, and 3 to 8.
size_t TextEditing::previousWord(size_t i) const {
    while (i > 0 && !isWordByte(text_[i - 1]))
        --i;
    while (i > 0 && isWordByte(text_[i - 1]))
        --i;
    return i;
}

size_t TextEditing::nextWord(size_t i) const {
    while (i < text_.size() && !isWordByte(text_[i]))
        ++i;
    while (i < text_.size() && isWordByte(text_[i]))
        ++i;
    return i;
}

size_t TextEditing::lineStart(size_t i) const {
    if (!multiLine_)
        return 0;
    while (i > 0 && text_[i - 1] != '\n')
        --i;
    return i;
}

// Returns the offset of the newline itself, not the one after it. Without `multiLine_` the whole
// text is one line, whatever it contains.
size_t TextEditing::lineEnd(size_t i) const {
    if (!multiLine_)
        return text_.size();
    while (i < text_.size() && text_[i] != '\n')
        ++i;
    return i;
}

// When extending, `anchor_` is left alone, so the caret can cross it and the range is put back in
// order.
void TextEditing::moveTo(size_t caret, bool extend) {
    if (extend) {
        size_t a = std::min(anchor_, caret), b = std::max(anchor_, caret);
        selection_ = {a, b - a};
    } else {
        selection_ = {caret, 0};
        anchor_ = caret;
    }
}

// Call before changing the text. A new edit makes the undone states unreachable, so `redo_` is
// emptied.
void TextEditing::remember() {
    undo_.push_back({text_, selection_});
    redo_.clear();
}

// Records no undo step; the callers do that. An empty string deletes the selection.
void TextEditing::replaceSelection(const std::string& s) {
    text_.replace(selection_.location, selection_.length, s);
    size_t caret = selection_.location + s.size();
    selection_ = {caret, 0};
    anchor_ = caret;
}

void TextEditing::insert(const std::string& s) {
    remember();
    replaceSelection(s);
}

// The caret is the end of the selection that is not the anchor. After `select(5, 2)` the range
// starts at 2, which differs from the anchor 5, so the caret is 2. A false result leaves the key
// to the caller.
bool TextEditing::handleKey(const KeyEvent& e, bool& changed) {
    changed = false;
    bool shift = e.has(ModifierFlag::shift), option = e.has(ModifierFlag::option);
    bool command = e.has(ModifierFlag::command), control = e.has(ModifierFlag::control);
    // The caret end of the selection: where the next move starts from.
    size_t caret = selection_.location == anchor_ ? selection_.end() : selection_.location;
    switch (e.keyCode) {
        // Command wins over Option. A plain arrow on a selection only collapses it to the side of
        // the arrow, without a further step.
        case KeyCode::left:
            if (command)
                moveTo(lineStart(caret), shift);
            else if (option)
                moveTo(previousWord(caret), shift);
            else if (!shift && selection_.length > 0)
                moveTo(selection_.location, false);
            else
                moveTo(previousChar(caret), shift);
            return true;
        case KeyCode::right:
            if (command)
                moveTo(lineEnd(caret), shift);
            else if (option)
                moveTo(nextWord(caret), shift);
            else if (!shift && selection_.length > 0)
                moveTo(selection_.end(), false);
            else
                moveTo(nextChar(caret), shift);
            return true;
        // In several lines, up goes to the start of the previous line and down to the end of the
        // next; the column is not kept. In "ab\ncd", up from 4 goes to 0, and down from 1 goes to
        // 5.
        case KeyCode::up:
            // One line of text: up goes to the start; Command+Up to the start of the document.
            if (command || !multiLine_)
                moveTo(0, shift);
            else
                moveTo(lineStart(caret) == 0 ? 0 : lineStart(lineStart(caret) - 1), shift);
            return true;
        case KeyCode::down:
            if (command || !multiLine_)
                moveTo(text_.size(), shift);
            else
                moveTo(lineEnd(caret) == text_.size() ? text_.size() : lineEnd(lineEnd(caret) + 1), shift);
            return true;
        case KeyCode::home:
        case KeyCode::end:
        case KeyCode::pageUp:
        case KeyCode::pageDown:
            // On the Mac these only scroll; the caret stays where it is.
            return true;
        // Without a selection, the piece to delete is selected first, so both cases share one
        // path, and undo brings that piece back selected. At the start of the text the return
        // comes before `remember`, which avoids an empty undo step.
        case KeyCode::backspace: {
            if (selection_.length == 0) {
                size_t from = command ? lineStart(caret) : option ? previousWord(caret) : previousChar(caret);
                if (from == caret)
                    return true;
                selection_ = {from, caret - from};
            }
            remember();
            replaceSelection("");
            changed = true;
            return true;
        }
        case KeyCode::forwardDelete: {
            if (selection_.length == 0) {
                size_t to = option ? nextWord(caret) : nextChar(caret);
                if (to == caret)
                    return true;
                selection_ = {caret, to - caret};
            }
            remember();
            replaceSelection("");
            changed = true;
            return true;
        }
        default:
            break;
    }
    // Shortcuts not handled above go back to the caller instead of being typed as text.
    if (command || control)
        return false;
    if (e.keyCode == KeyCode::returnKey && multiLine_) {
        insert("\n");
        changed = true;
        return true;
    }
    if (e.characters.empty())
        return false;
    // The unsigned type keeps the first byte of a non-ASCII character from turning negative and
    // being refused as a control character. Tab and Escape, below 0x20, are refused.
    unsigned char first = e.characters[0];
    if (first < 0x20 || first == 0x7f)
        return false;
    insert(e.characters);
    changed = true;
    return true;
}

// A known editing action returns true even with nothing to do, such as undo with no history, so
// that it goes no further.
bool TextEditing::perform(StandardAction action, bool& changed) {
    changed = false;
    switch (action) {
        case StandardAction::selectAll:
            selection_ = {0, text_.size()};
            anchor_ = 0;
            return true;
        case StandardAction::copy:
            if (selection_.length > 0)
                clipboardWriter()(selectedText());
            return true;
        case StandardAction::cut:
            if (selection_.length == 0)
                return true;
            clipboardWriter()(selectedText());
            remember();
            replaceSelection("");
            changed = true;
            return true;
        case StandardAction::paste: {
            std::string s = clipboardReader()();
            if (!multiLine_)
                std::replace(s.begin(), s.end(), '\n', ' ');
            // An empty clipboard leaves the selection in place and adds no undo step.
            if (s.empty())
                return true;
            insert(s);
            changed = true;
            return true;
        }
        case StandardAction::undo:
            if (undo_.empty())
                return true;
            // The present state is saved for redo before it is overwritten.
            redo_.push_back({text_, selection_});
            text_ = undo_.back().text;
            selection_ = undo_.back().selection;
            anchor_ = selection_.location;
            undo_.pop_back();
            changed = true;
            return true;
        case StandardAction::redo:
            if (redo_.empty())
                return true;
            // Pushed directly and not through `remember`, which would empty `redo_` while it is
            // being read.
            undo_.push_back({text_, selection_});
            text_ = redo_.back().text;
            selection_ = redo_.back().selection;
            anchor_ = selection_.location;
            redo_.pop_back();
            changed = true;
            return true;
        case StandardAction::performClose:
        case StandardAction::performMiniaturize:
            return false;
    }
    return false;
}

}  // namespace mac
