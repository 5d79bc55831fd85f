/*
 * Shows and edits a text of many lines whose contents and selection live in editor_. Hit testing,
 * the caret and the selection rectangles each lay the text out afresh with Pango, at the width of
 * textRect(), so nothing has to be kept in step with edits or resizing. Input handlers note the
 * selection first, let the editor act, report a text change through didChangeText() and then pass
 * the old selection to reportSelection(), which scrolls and notifies only if it moved. Layout
 * coordinates run down from the top of the text and are turned round for a view that is not
 * flipped.
 */
#include "platform/ui/TextView.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/Events.h"
#include "platform/sim/CaretBlink.h"
#include "platform/sim/ui/TextEngine.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace mac {

namespace {

// The view's text laid out as it is drawn, in points from the top left of its text rectangle.
class TextViewLayout {
  public:
    // Font, width and word wrapping have to match what draw() uses, or the caret and the selection
    // would not sit on the drawn glyphs. The appearance only affects colours, so a fixed one does
    // for measuring.
    TextViewLayout(const std::string& text, const Font& font, double width) {
        PangoContext* context = sim::TextEngine::newContext();
        layout_ = sim::TextEngine::layout(context, AttributedString(text, {font}), width,
                                          LineBreakMode::byWordWrapping, 0, Appearance::aqua);
        // The layout holds its own reference to the context, so the one from newContext() can go
        // at once.
        g_object_unref(context);
    }
    ~TextViewLayout() { g_object_unref(layout_); }
    // A copy would share the pointer, and the two destructors would release the one reference
    // twice.
    TextViewLayout(const TextViewLayout&) = delete;
    TextViewLayout& operator=(const TextViewLayout&) = delete;

    // The character boundary nearest a point: past a character's middle, after it.
    size_t indexAt(double x, double y) const {
        int index = 0, trailing = 0;
        // Pango counts in units of 1/PANGO_SCALE point. The return value only tells whether the
        // point was inside the text; the index is set to the nearest position either way, so a
        // click beside a line still works.
        pango_layout_xy_to_index(layout_, int(x * PANGO_SCALE), int(y * PANGO_SCALE), &index, &trailing);
        const char* text = pango_layout_get_text(layout_);
        const char* at = text + index;
        // `index` counts bytes but `trailing` counts characters, so the step goes by UTF-8
        // characters. On the right half of a two-byte "é" at the start, index 0 and trailing 1
        // give 2.
        for (int i = 0; i < trailing && *at; ++i)
            at = g_utf8_next_char(at);
        return size_t(at - text);
    }
    Rect caretAt(size_t index) const {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout_, int(index), &strong, nullptr);
        // Pango's cursor rectangle has no width of its own, so the caret gets 1 point.
        return {double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE, 1,
                double(strong.height) / PANGO_SCALE};
    }
    // The rectangles that cover a range, a line each; a selected line break shows as a little
    // room after its line.
    std::vector<Rect> rangeRects(size_t from, size_t to) const {
        std::vector<Rect> rects;
        const size_t textLength = std::strlen(pango_layout_get_text(layout_));
        PangoLayoutIter* iter = pango_layout_get_iter(layout_);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const size_t start = size_t(line->start_index), end = start + size_t(line->length);
            const size_t a = std::max(from, start), b = std::min(to, end);
            const double top = double(logical.y) / PANGO_SCALE, height = double(logical.height) / PANGO_SCALE;
            double x0 = -1, x1 = -1;
            if (a < b) {
                int* ranges = nullptr;
                int count = 0;
                // Text of mixed direction can give several pieces for one range. They are merged
                // into one rectangle from the leftmost to the rightmost edge. The array belongs to
                // the caller, hence the g_free().
                pango_layout_line_get_x_ranges(line, int(a), int(b), &ranges, &count);
                for (int i = 0; i < count; ++i) {
                    const double l = double(ranges[2 * i]) / PANGO_SCALE,
                                 r = double(ranges[2 * i + 1]) / PANGO_SCALE;
                    x0 = x0 < 0 ? l : std::min(x0, l);
                    x1 = std::max(x1, r);
                }
                g_free(ranges);
            }
            // The line's break is selected when the range runs past the line's end.
            if (to > end && from <= end && end < textLength) {
                const double lineEnd = double(logical.x + logical.width) / PANGO_SCALE;
                // An empty line has no pieces, so its mark starts at the line's end: at x 0 it
                // covers 0 to 6. Without this a selected blank line would show nothing.
                if (x0 < 0)
                    x0 = lineEnd;
                x1 = std::max(x1, lineEnd) + 6;
            }
            if (x0 >= 0 && x1 > x0)
                rects.push_back({x0, top, x1 - x0, height});
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        return rects;
    }

  private:
    PangoLayout* layout_ = nullptr;
};

// All bytes of a multi-byte UTF-8 character count as word bytes, so a double click cannot cut one
// in half.
bool textViewWordChar(unsigned char c) {
    return c >= 0x80 || std::isalnum(c) || c == '_' || c == '\'';
}

// The range a press of `clicks` selects at a character boundary: nothing, the word (or run of
// other characters) there, or the line with its break.
std::pair<size_t, size_t> textViewUnitAt(const std::string& text, size_t at, int clicks) {
    at = std::min(at, text.size());
    if (clicks >= 3) {
        size_t from = at, to = at;
        while (from > 0 && text[from - 1] != '\n')
            --from;
        while (to < text.size() && text[to] != '\n')
            ++to;
        // The break belongs to the line in front of it: in "ab\ncd" a triple click at 1 gives {0,
        // 3}. The last line has none and ends with the text, so 4 gives {3, 5}.
        return {from, to < text.size() ? to + 1 : to};
    }
    if (clicks == 2) {
        const bool word =
            at < text.size() ? textViewWordChar(text[at]) : at > 0 && textViewWordChar(text[at - 1]);
        size_t from = at, to = at;
        // A newline stops the search both ways, so a double click stays within its line. At 2 in
        // "ab\ncd", between "b" and the break, the result is the empty range {2, 2}.
        while (from > 0 && text[from - 1] != '\n' && textViewWordChar(text[from - 1]) == word)
            --from;
        while (to < text.size() && text[to] != '\n' && textViewWordChar(text[to]) == word)
            ++to;
        return {from, to};
    }
    return {at, at};
}

}  // namespace

Rect TextView::textRect() const {
    const Rect b = bounds();
    // Besides the inset there are 5 points of padding on each side: a view 200 wide without an
    // inset has its text from 5 to 195. heightForWidth() takes off the same 10 points and has to
    // change along with this.
    return {b.minX() + inset_.width + 5, b.minY() + inset_.height,
            std::max(0.0, b.width() - 2 * inset_.width - 10), std::max(0.0, b.height() - 2 * inset_.height)};
}

namespace {

// A rectangle of the layout (y down from the text's top) in the view's coordinates.
Rect textViewToView(const Rect& text, bool flipped, const Rect& r) {
    return flipped ? Rect{text.minX() + r.minX(), text.minY() + r.minY(), r.width(), r.height()}
                   : Rect{text.minX() + r.minX(), text.maxY() - r.maxY(), r.width(), r.height()};
}

}  // namespace

size_t TextView::characterIndexAt(Point p) const {
    const Rect text = textRect();
    const TextViewLayout layout(editor_.text(), font(), text.width());
    // This undoes textViewToView() for a point, giving the distance down from the top of the text.
    const double y = isFlipped() ? p.y - text.minY() : text.maxY() - p.y;
    return layout.indexAt(p.x - text.minX(), y);
}

Rect TextView::caretRect(size_t index) const {
    const Rect text = textRect();
    const TextViewLayout layout(editor_.text(), font(), text.width());
    // An index beyond the end gives the caret after the last character.
    return textViewToView(text, isFlipped(), layout.caretAt(std::min(index, editor_.text().size())));
}

void TextView::scrollCaretToVisible() {
    ScrollView* scroll = enclosingScrollView(*this);
    if (!scroll)
        return;
    ClipView& clip = scroll->contentView();
    const Rect caret = caretRect(editor_.caret());
    // The clip view may run the other way up, which swaps the upper and lower corner, so both are
    // converted and then sorted.
    const Point a = clip.convertFrom({caret.minX(), caret.minY()}, this);
    const Point b = clip.convertFrom({caret.maxX(), caret.maxY()}, this);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    const Rect visible = clip.bounds();
    double y = visible.minY();
    // The view scrolls no further than needed. With 100 to 200 visible, a caret at 190 to 206
    // moves the top to 106 and one at 80 to 96 moves it to 80. A caret higher than the visible
    // part shows its top.
    if (bottom - top >= visible.height() || top < visible.minY())
        y = top;
    else if (bottom > visible.maxY())
        y = bottom - visible.height();
    if (y == visible.minY())
        return;
    // The scroll view reads (0, 0) as the top of a document that is not flipped.
    if (!clip.isFlipped() && visible.minX() == 0 && y == 0)
        y = std::nextafter(0.0, 1.0);
    scroll->scrollTo({visible.minX(), y});
}

bool TextView::becomeFirstResponder() {
    setNeedsDisplay();
    return true;
}

bool TextView::resignFirstResponder() {
    setNeedsDisplay();
    return true;
}

void TextView::mouseDown(const MouseEvent& e) {
    const auto before = editor_.selection();
    const size_t at = characterIndexAt(convertFrom(e.locationInWindow, nullptr));
    pressUnit_ = std::clamp(e.clickCount, 1, 3);
    if (pressUnit_ == 1 && (e.modifierFlags & EventFlag::shift)) {
        // After a Shift click a drag goes on from the old anchor, not from the place of the click.
        pressFrom_ = pressTo_ = editor_.anchor();
        editor_.select(editor_.anchor(), at);
    } else {
        std::tie(pressFrom_, pressTo_) = textViewUnitAt(editor_.text(), at, pressUnit_);
        editor_.select(pressFrom_, pressTo_);
    }
    setNeedsDisplay();
    reportSelection(before);
}

void TextView::mouseDragged(const MouseEvent& e) {
    const auto before = editor_.selection();
    const size_t at = characterIndexAt(convertFrom(e.locationInWindow, nullptr));
    const auto [from, to] = textViewUnitAt(editor_.text(), at, pressUnit_);
    // The unit first pressed stays selected. In "ab\ncd\nef" a triple click on "cd" gives {3, 6}:
    // dragging up to "ab" selects from 6 back to 0, dragging down to "ef" from 3 to 8.
    if (from < pressFrom_)
        editor_.select(pressTo_, from);
    else
        editor_.select(pressFrom_, std::max(to, pressTo_));
    setNeedsDisplay();
    reportSelection(before);
}

TextView::TextView(Rect frame) : Control(frame) {
    setFont(Font::system(Font::systemFontSize()));
    setHuggingPriority(250, LayoutAxis::horizontal);
    setHuggingPriority(250, LayoutAxis::vertical);
}

void TextView::setString(const std::string& s) {
    // Text set from code calls neither onChange_ nor onSelectionChange_, so a change handler may
    // call this without setting itself off again.
    editor_.setText(s);
    setNeedsDisplay();
}

void TextView::setSelectedRange(TextEditing::Range r) {
    const auto before = editor_.selection();
    editor_.setSelection(r);
    setNeedsDisplay();
    reportSelection(before);
}

void TextView::reportSelection(TextEditing::Range before) {
    // An unchanged selection ends here, which also stops a handler that sets the same range again
    // from calling itself for ever.
    if (editor_.selection() == before)
        return;
    scrollCaretToVisible();
    if (onSelectionChange_)
        onSelectionChange_(*this);
}

void TextView::paste() {
    const auto before = editor_.selection();
    bool changed = false;
    editor_.perform(StandardAction::paste, changed);
    if (changed)
        didChangeText();
    reportSelection(before);
}

void TextView::didChangeText() {
    setNeedsDisplay();
    if (onChange_)
        onChange_(*this);
}

void TextView::insertText(const std::string& s) {
    if (!editable_)
        return;
    const auto before = editor_.selection();
    editor_.insert(s);
    didChangeText();
    reportSelection(before);
}

double TextView::heightForWidth(double width) const {
    // An empty text is measured as a single space, so the view keeps the height of one line.
    AttributedString s(editor_.text().empty() ? " " : editor_.text(), {font()});
    return std::ceil(s.layout(width - 2 * inset_.width - 10, LineBreakMode::byWordWrapping).size.height) +
           2 * inset_.height;
}

void TextView::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = bounds();
    if (drawsBackground_) {
        context.setFillColor(background_);
        context.fillRect(b);
    }
    const Rect text = textRect();
    const TextEditing::Range selection = editor_.selection();
    const bool key = window() && window()->isKeyWindow();
    const bool focused = window() && window()->firstResponder() == this;
    // The layout is built only when there is a selection or a caret to place; other redraws do
    // without it.
    if (selection.length > 0 || (focused && key && editable_)) {
        const TextViewLayout layout(editor_.text(), font(), text.width());
        if (selection.length > 0) {
            // The selection in the accent colour, grey while the window is not key or the view
            // not where typing goes.
            context.setFillColor(key && focused ? Color::controlAccent().withAlpha(0.3)
                                                : Color::lightDark({0, 0, 0, 0.12}, {1, 1, 1, 0.2}));
            for (const Rect& r : layout.rangeRects(selection.location, selection.end()))
                context.fillRect(textViewToView(text, isFlipped(), r));
        } else {
            // The insertion point, in the key window only.
            Rect caret = textViewToView(text, isFlipped(), layout.caretAt(selection.location));
            caret.origin.x = std::round(caret.minX());
            if (sim::caretShown(context, caret)) {
                context.setFillColor(textColor_);
                context.fillRect(caret);
            }
        }
    }
    // The text goes on last, so the selection colour lies behind the glyphs.
    context.drawText(AttributedString(editor_.text(), {font(), textColor_}), text);
}

bool TextView::keyDown(const KeyEvent& e) {
    if (!editable_)
        return false;
    bool changed = false;
    const auto before = editor_.selection();
    if (!editor_.handleKey(e, changed))
        return false;
    if (changed)
        didChangeText();
    else
        setNeedsDisplay();
    // This comes after didChangeText(), so for a typed character onChange_ runs before
    // onSelectionChange_.
    reportSelection(before);
    return true;
}

bool TextView::performStandardAction(StandardAction action) {
    if (action == StandardAction::paste) {
        if (!editable_)
            return false;
        // paste() does its own reporting, so the action ends here. It counts as taken even when
        // there was nothing to paste.
        paste();
        return true;
    }
    bool changed = false;
    // A text that is not editable still allows the two actions that leave it unchanged.
    if (!editable_ && action != StandardAction::copy && action != StandardAction::selectAll)
        return false;
    const auto before = editor_.selection();
    bool taken = editor_.perform(action, changed);
    if (changed)
        didChangeText();
    reportSelection(before);
    return taken;
}

}  // namespace mac
