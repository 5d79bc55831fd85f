/*
 * Keeps an editable plain text as UTF-16 code units, with an anchor and a caret as offsets into
 * it, and converts to and from UTF-8 at the edges. Typing, deleting, cutting, pasting and setting
 * the text all end in replace, which takes an undo snapshot before it changes anything; undo and
 * redo swap whole snapshots instead. Keys and mouse presses that only select move the two offsets
 * and end the current typing run. Lines are split at line feeds alone, so vertical movement and
 * scrolling are plain arithmetic on line numbers. Changes finish with notify, after the state is
 * consistent again.
 */
#include "platform/sim/apps/TextView.h"
#include "platform/KeyCodes.h"

#include <algorithm>

#include "platform/Events.h"
#include "platform/Pasteboard.h"
#include "platform/Utf8.h"

namespace mac::sim {

namespace {

// Apostrophes count, so "don't" is one word. Beyond ASCII everything counts except the no-break
// space and the line and paragraph separators; both halves of a surrogate pair therefore count
// too, and a word boundary never falls between them.
bool isWordChar(char16_t c) {
    if (c >= 0x80)
        return c != 0xA0 && c != 0x2028 && c != 0x2029;
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '\'';
}

}  // namespace

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    for (char32_t cp : decodeUtf8(s)) {
        // Code points above the 16-bit range become two units: U+1F600 less 0x10000 is 0xF600,
        // whose upper ten bits give 0xD83D and lower ten bits 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate joins with the low one after it, and the extra step of i skips that
        // second unit. A half without its partner becomes U+FFFD below, so the output never
        // encodes a surrogate.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three-byte form: U+20AC gives E2 82 AC, and the replacement character takes this
            // branch as well.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

TextView::TextView(std::string_view utf8) : text_(toUtf16(utf8)) {}

std::string TextView::utf8() const {
    return toUtf8(text_);
}

// The caret may lie before the anchor after a backward selection, so the start is the smaller of
// the two and the length is their distance.
TextRange TextView::selection() const {
    return {std::min(anchor_, caret_), std::abs(caret_ - anchor_)};
}

void TextView::setSelection(TextRange r) {
    int64_t n = static_cast<int64_t>(text_.size());
    // Both ends are clamped, and a negative length counts as 0: in a text of 10 units, location 8
    // with length 5 selects 8 to 10. The caret takes the far end, which is the end scrolled into
    // view.
    int64_t from = std::clamp<int64_t>(r.location, 0, n);
    int64_t to = std::clamp<int64_t>(r.location + std::max<int64_t>(r.length, 0), from, n);
    anchor_ = from;
    caret_ = to;
    lastWasTyping_ = false;
    scrollToCaret();
    notify();
}

void TextView::notify() {
    // Calling an empty std::function throws, so a view that nobody listens to must skip the call.
    if (changed)
        changed();
}

void TextView::setText(std::string_view utf8) {
    replace(0, static_cast<int64_t>(text_.size()), toUtf16(utf8), false);
}

std::string TextView::selectedUtf8() const {
    TextRange r = selection();
    return toUtf8(std::u16string_view(text_).substr(r.location, r.length));
}

// Must run before the text changes, since the snapshot is the state an undo returns to.
// Consecutive typing pushes only the first snapshot, so typing "abc" is undone in one step; any
// new edit drops what could be redone.
void TextView::remember(bool typing) {
    if (!(typing && lastWasTyping_))
        undo_.push_back({text_, anchor_, caret_});
    redo_.clear();
    lastWasTyping_ = typing;
}

// Expects 0 <= from <= to <= the text's size. Both selection ends land after the inserted text.
void TextView::replace(int64_t from, int64_t to, std::u16string_view s, bool typing) {
    remember(typing);
    text_.replace(from, to - from, s);
    anchor_ = caret_ = from + static_cast<int64_t>(s.size());
    // A deletion can leave the offset beyond the new end of the text, and scrollToCaret alone
    // would not correct that while the caret's line is in view.
    scrollY_ = std::clamp(scrollY_, 0.0, maxScroll());
    scrollToCaret();
    notify();
}

void TextView::insert(std::u16string_view s, bool typing) {
    TextRange r = selection();
    replace(r.location, r.location + r.length, s, typing);
}

// Keeping the anchor is what extends a selection. Callers may pass a position one past either end,
// as the arrow keys do, because it is clamped here.
void TextView::moveTo(int64_t pos, bool extend) {
    caret_ = std::clamp<int64_t>(pos, 0, static_cast<int64_t>(text_.size()));
    if (!extend)
        anchor_ = caret_;
    lastWasTyping_ = false;
    scrollToCaret();
    notify();
}

int64_t TextView::lineStart(int64_t pos) const {
    while (pos > 0 && text_[pos - 1] != u'\n')
        --pos;
    return pos;
}

int64_t TextView::lineEnd(int64_t pos) const {
    int64_t n = static_cast<int64_t>(text_.size());
    while (pos < n && text_[pos] != u'\n')
        ++pos;
    return pos;
}

// Skips what separates words first, then the word itself, so it stops at a word's end: from 3 in
// "one two" it goes to 7. wordLeft mirrors this and stops at a word's start.
int64_t TextView::wordRight(int64_t pos) const {
    int64_t n = static_cast<int64_t>(text_.size());
    while (pos < n && !isWordChar(text_[pos]))
        ++pos;
    while (pos < n && isWordChar(text_[pos]))
        ++pos;
    return pos;
}

int64_t TextView::wordLeft(int64_t pos) const {
    while (pos > 0 && !isWordChar(text_[pos - 1]))
        --pos;
    while (pos > 0 && isWordChar(text_[pos - 1]))
        --pos;
    return pos;
}

// Keeps the column where the target line is long enough, else stops at its end: in "abcd\nxy",
// down from 3 aims at 5 + 3 = 8 and stops at 7. Up from the first line goes to 0, and down from
// the last to the end of the text.
int64_t TextView::verticalMove(int64_t pos, int lines) const {
    int64_t start = lineStart(pos);
    int64_t column = pos - start;
    if (lines < 0) {
        if (start == 0)
            return 0;
        int64_t prevStart = lineStart(start - 1);
        return std::min(prevStart + column, start - 1);
    }
    int64_t end = lineEnd(pos);
    if (end >= static_cast<int64_t>(text_.size()))
        return static_cast<int64_t>(text_.size());
    int64_t nextStart = end + 1;
    return std::min(nextStart + column, lineEnd(nextStart));
}

// An empty text has one line, and a trailing line feed opens another empty one.
int64_t TextView::lineCount() const {
    return 1 + std::count(text_.begin(), text_.end(), u'\n');
}

int64_t TextView::caretLine() const {
    return std::count(text_.begin(), text_.begin() + caret_, u'\n');
}

// Zero when the text fits. With 30 lines and a visible height of 300 it is 30 * 16 + 16 - 300 =
// 196.
double TextView::maxScroll() const {
    return std::max(0.0, lineCount() * lineHeight + 2 * inset - visibleHeight_);
}

void TextView::setScrollY(double y) {
    const double before = scrollY_;
    scrollY_ = std::clamp(y, 0.0, maxScroll());
    // Notifies only on a real change, so scrolling against either end causes no redraw.
    if (scrollY_ != before)
        notify();
}

void TextView::scrollToCaret() {
    const double top = caretLine() * lineHeight, bottom = top + lineHeight + 2 * inset;
    if (top < scrollY_)
        scrollY_ = std::clamp(top, 0.0, maxScroll());
    else if (bottom > scrollY_ + visibleHeight_)
        scrollY_ = std::clamp(bottom - visibleHeight_, 0.0, maxScroll());
}

// Walks from the top, so the cost grows with the line number. A line past the last gives the end
// of the text, and lineLength then answers 0.
int64_t TextView::lineStartOf(int64_t line) const {
    int64_t pos = 0;
    const int64_t n = static_cast<int64_t>(text_.size());
    for (int64_t l = 0; l < line && pos <= n; ++l) {
        const int64_t end = lineEnd(pos);
        if (end >= n)
            return n;
        pos = end + 1;
    }
    return std::min(pos, n);
}

int64_t TextView::lineLength(int64_t line) const {
    const int64_t start = lineStartOf(line);
    return lineEnd(start) - start;
}

std::pair<int64_t, int64_t> TextView::unitAt(int64_t pos, int clicks) const {
    const int64_t n = static_cast<int64_t>(text_.size());
    pos = std::clamp<int64_t>(pos, 0, n);
    if (clicks >= 3) {
        const int64_t end = lineEnd(pos);
        // A line unit includes its line break when it has one: in "ab\ncd", position 1 gives 0 to
        // 3 and position 4 gives 3 to 5.
        return {lineStart(pos), end < n ? end + 1 : end};
    }
    if (clicks == 2) {
        // The word at the position, or the run of other characters there.
        const bool word = pos < n ? isWordChar(text_[pos]) : pos > 0 && isWordChar(text_[pos - 1]);
        int64_t from = pos, to = pos;
        while (from > 0 && isWordChar(text_[from - 1]) == word && text_[from - 1] != u'\n')
            --from;
        while (to < n && isWordChar(text_[to]) == word && text_[to] != u'\n')
            ++to;
        return {from, to};
    }
    return {pos, pos};
}

void TextView::press(int64_t pos, int clicks, bool extend) {
    pressUnit_ = std::clamp(clicks, 1, 3);
    lastWasTyping_ = false;
    // Shift with a single click keeps the existing anchor as the fixed point, so a following drag
    // turns around it rather than around the click.
    if (extend && pressUnit_ == 1) {
        pressFrom_ = pressTo_ = anchor_;
        moveTo(pos, true);
        return;
    }
    auto [from, to] = unitAt(pos, pressUnit_);
    pressFrom_ = from;
    pressTo_ = to;
    anchor_ = from;
    caret_ = to;
    scrollToCaret();
    notify();
}

// The first selected unit stays selected in both directions, by switching the anchor to its far
// side. After a double click on "two" in "one two three" (4 to 7), dragging to 1 puts the anchor
// at 7 and the caret at 0; dragging to 9 puts them at 4 and 13.
void TextView::dragTo(int64_t pos) {
    auto [from, to] = unitAt(pos, pressUnit_);
    if (from < pressFrom_) {
        anchor_ = pressTo_;
        caret_ = from;
    } else {
        anchor_ = pressFrom_;
        caret_ = std::max(to, pressTo_);
    }
    lastWasTyping_ = false;
    scrollToCaret();
    notify();
}

double TextView::scrollFraction() const {
    double m = maxScroll();
    return m <= 0 ? 0 : scrollY_ / m;
}

void TextView::setScrollFraction(double f) {
    setScrollY(std::clamp(f, 0.0, 1.0) * maxScroll());
}

// Command takes precedence over Option for the arrows. A false answer leaves the key to the
// caller, as with Control+arrows and Command+Return.
bool TextView::keyDown(uint16_t code, uint64_t mods, std::string_view typed) {
    const bool shift = mods & EventFlag::shift;
    const bool option = mods & EventFlag::option;
    const bool command = mods & EventFlag::command;
    const bool control = mods & EventFlag::control;
    const int64_t n = static_cast<int64_t>(text_.size());
    TextRange sel = selection();

    switch (code) {
        case mac::KeyCode::left:
        case mac::KeyCode::right: {
            if (control)
                return false;
            bool right = code == mac::KeyCode::right;
            int64_t to;
            if (command)
                to = right ? lineEnd(caret_) : lineStart(caret_);
            else if (option)
                to = right ? wordRight(caret_) : wordLeft(caret_);
            else if (!shift && sel.length > 0)
                to = right ? sel.location + sel.length : sel.location;  // a selection collapses
            else
                to = caret_ + (right ? 1 : -1);
            moveTo(to, shift);
            return true;
        }
        case mac::KeyCode::up:
        case mac::KeyCode::down: {
            if (control)
                return false;
            bool down = code == mac::KeyCode::down;
            int64_t to;
            // With Option, a caret already at its line's end or start first steps over the line
            // break, so repeated presses go on to the next or previous line.
            if (command)
                to = down ? n : 0;
            else if (option)
                to = down ? lineEnd(caret_ == lineEnd(caret_) && caret_ < n ? caret_ + 1 : caret_)
                          : lineStart(caret_ == lineStart(caret_) && caret_ > 0 ? caret_ - 1 : caret_);
            else
                to = verticalMove(caret_, down ? 1 : -1);
            moveTo(to, shift);
            return true;
        }
        case mac::KeyCode::home:
            setScrollY(0);
            return true;
        case mac::KeyCode::end:
            setScrollY(maxScroll());
            return true;
        case mac::KeyCode::pageUp:
            setScrollY(scrollY_ - visibleHeight_);
            return true;
        case mac::KeyCode::pageDown:
            setScrollY(scrollY_ + visibleHeight_);
            return true;
        case mac::KeyCode::backspace: {
            if (sel.length > 0) {
                insert(u"");
            } else if (caret_ > 0) {
                int64_t from = command ? lineStart(caret_) : option ? wordLeft(caret_) : caret_ - 1;
                // At a line's start Command+Backspace has nothing to its left on that line, so it
                // removes the preceding line break and joins the lines.
                if (from == caret_ && command)
                    from = caret_ - 1;
                replace(from, caret_, u"", false);
            }
            return true;
        }
        case mac::KeyCode::forwardDelete: {
            if (sel.length > 0) {
                insert(u"");
            } else if (caret_ < n) {
                int64_t to = option ? wordRight(caret_) : caret_ + 1;
                replace(caret_, to, u"", false);
            }
            return true;
        }
        case mac::KeyCode::returnKey:
        case mac::KeyCode::enter:
            if (command || control)
                return false;
            // Return and Tab count as typing, so they stay in the same undo step as the letters
            // around them.
            insert(u"\n", true);
            return true;
        case mac::KeyCode::tab:
            if (command || control)
                return false;
            insert(u"\t", true);
            return true;
        case mac::KeyCode::escape:
            return true;
        default:
            break;
    }
    if (command || control || typed.empty())
        return false;
    // The cast matters where char is signed: the lead byte of a non-ASCII character would
    // otherwise be negative and be taken for a control character.
    if (static_cast<unsigned char>(typed[0]) < 0x20 || typed == "\x7F")
        return false;
    insert(toUtf16(typed), true);
    return true;
}

// Leaves the scroll position alone, although the caret moves to the end.
void TextView::selectAll() {
    anchor_ = 0;
    caret_ = static_cast<int64_t>(text_.size());
    lastWasTyping_ = false;
    notify();
}

// Without a selection the pasteboard keeps its contents.
void TextView::copy() const {
    if (selection().length == 0)
        return;
    Pasteboard pb = Pasteboard::general();
    pb.clearContents();
    pb.setString(selectedUtf8());
}

void TextView::cut() {
    if (selection().length == 0)
        return;
    // Copies first, because the insert removes the selection that copy reads.
    copy();
    insert(u"");
}

void TextView::paste() {
    if (auto s = Pasteboard::general().string())
        insert(toUtf16(*s));
}

void TextView::undo() {
    if (undo_.empty())
        return;
    // The present state goes to the redo stack directly; going through remember would clear that
    // stack.
    redo_.push_back({text_, anchor_, caret_});
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    caret_ = s.caret;
    // Typing after an undo has to start a new snapshot, or the restored state could not be reached
    // again.
    lastWasTyping_ = false;
    scrollY_ = std::clamp(scrollY_, 0.0, maxScroll());
    scrollToCaret();
    notify();
}

// Mirror of undo: the present state returns to the undo stack, so the two can alternate without
// losing a step.
void TextView::redo() {
    if (redo_.empty())
        return;
    undo_.push_back({text_, anchor_, caret_});
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    caret_ = s.caret;
    lastWasTyping_ = false;
    scrollY_ = std::clamp(scrollY_, 0.0, maxScroll());
    scrollToCaret();
    notify();
}

}  // namespace mac::sim
