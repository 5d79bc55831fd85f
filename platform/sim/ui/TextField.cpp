/*
 * Shows a text as a plain label, a wrapping label or a bezeled field, and edits it in place. The
 * committed value lives in text_ and the working copy in editor_, and editing_ decides which of
 * the two stringValue(), measuring and drawing read. becomeFirstResponder() copies text_ into the
 * editor and resignFirstResponder() copies the editor's text back, so keys and clicks edit nothing
 * before the field has the focus. A key goes to onCommand_ first, then to the field's own Return,
 * Tab and Escape handling, and last to the editor. Selection offsets count bytes, and they become
 * x positions by measuring the text in front of them.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

#include "platform/Events.h"
#include "platform/sim/CaretBlink.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace mac {

TextField::TextField(Rect frame) : Control(frame) {
    setFont(Font::system(Font::systemFontSize()));
}

std::shared_ptr<TextField> TextField::label(const std::string& text) {
    auto t = make<TextField>();
    t->setStringValue(text);
    // The frame is measured from the text, so the text has to be set first. A later
    // setStringValue() leaves the frame alone and only asks the superview for a new layout.
    t->setFrameSize(t->intrinsicContentSize());
    return t;
}

std::shared_ptr<TextField> TextField::wrappingLabel(const std::string& text) {
    auto t = make<TextField>();
    t->wraps_ = true;
    t->maximumLines_ = 0;
    t->lineBreakMode_ = LineBreakMode::byWordWrapping;
    t->selectable_ = true;
    t->setStringValue(text);
    t->setFrameSize(t->intrinsicContentSize());
    return t;
}

std::shared_ptr<TextField> TextField::field(const std::string& text) {
    auto t = make<TextField>();
    t->editable_ = true;
    t->selectable_ = true;
    t->bezeled_ = true;
    t->drawsBackground_ = true;
    t->lineBreakMode_ = LineBreakMode::byClipping;
    t->setStringValue(text);
    // Only the height is measured. The width is 96 whatever the text, the same width
    // intrinsicContentSize() gives an empty bezeled field.
    t->setFrameSize({96, t->intrinsicContentSize().height});
    return t;
}

std::string TextField::stringValue() const {
    // During editing text_ still holds the last committed value, so the editor has to answer.
    return editing_ ? editor_.text() : text_.string();
}

void TextField::setStringValue(const std::string& s) {
    text_ = AttributedString(s);
    // Both copies change, so the new value also shows while the field is being edited, where it
    // replaces what was typed. onTextChange_ is not called from here.
    editor_.setText(s);
    setNeedsDisplay();
    if (superview())
        superview()->setNeedsLayout();
}

AttributedString TextField::attributedStringValue() const {
    AttributedString s = editing_ ? AttributedString(editor_.text()) : text_;
    // alignment_ reaches only a text without a paragraph style of its own. The style is a run
    // attribute, so the string is rebuilt run by run with it.
    if (!s.paragraphStyle() && !s.empty()) {
        ParagraphStyle p;
        p.alignment = alignment_;
        AttributedString styled;
        for (auto run : s.runs()) {
            run.attributes.paragraph = p;
            styled.append(run.text, run.attributes);
        }
        s = styled;
    }
    return s.withDefaults(font(), textColor_);
}

void TextField::setAttributedStringValue(const AttributedString& s) {
    text_ = s;
    // The editor holds plain text. An editing session therefore ends with a text_ built from that
    // plain string, without the attributes given here.
    editor_.setText(s.string());
    setNeedsDisplay();
    if (superview())
        superview()->setNeedsLayout();
}

void TextField::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    if (m == LineBreakMode::byWordWrapping || m == LineBreakMode::byCharWrapping) {
        // The platform wraps a cell whose line-break mode wraps.
        wraps_ = true;
    } else if (wraps_ && maximumLines_ != 0) {
        // Only a field with a line limit goes back to a single line. With maximumLines_ at 0, as
        // wrappingLabel() sets it, byClipping changes the mode but the text keeps wrapping.
        wraps_ = false;
    }
}

bool TextField::isTruncated() const {
    AttributedString s = attributedStringValue();
    if (s.empty())
        return false;
    double width = bounds().width() - 2 * horizontalInset();
    if (wraps_) {
        auto l = s.layout(width,
                          lineBreakMode_ == LineBreakMode::byCharWrapping ? LineBreakMode::byCharWrapping
                                                                          : LineBreakMode::byWordWrapping,
                          maximumLines_);
        // A text can keep within its line limit and still be too tall for the frame. One point of
        // slack absorbs rounding: with bounds 40 high and a vertical inset of 2, a text up to 37
        // high counts as fitting.
        return l.truncated || l.size.height > bounds().height() - 2 * verticalInset() + 1;
    }
    return s.layout(width, lineBreakMode_).truncated;
}

Size TextField::intrinsicContentSize() const {
    AttributedString s = attributedStringValue();
    double lineHeight = std::ceil(font().lineHeight());
    // A bezeled field is never lower than 22 points: a line height of 16 with insets of 2 gives 20
    // and is raised to 22, while a line height of 20 gives 24.
    double minHeight = bezeled_ ? std::max(22.0, lineHeight + 2 * verticalInset()) : lineHeight;
    if (s.empty())
        return {bezeled_ ? 96.0 : 2 * horizontalInset(), minHeight};
    if (wraps_) {
        // Without a preferred width the text gets its unwrapped width. The insets are added
        // because heightForWidth() takes them off again before it lays the text out.
        double width = preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_
                                                    : std::ceil(s.size().width) + 2 * horizontalInset();
        return {width, heightForWidth(width)};
    }
    Size one = s.size();
    return {std::ceil(one.width) + 2 * horizontalInset(),
            std::max(minHeight, std::ceil(one.height) + 2 * verticalInset())};
}

// A fixed height wins over any measuring. A single-line field ignores the width and asks
// intrinsicContentSize(), which calls back here only for a wrapping field, so the two cannot call
// each other without end.
double TextField::heightForWidth(double width) const {
    if (fixedHeight())
        return *fixedHeight();
    if (!wraps_)
        return intrinsicContentSize().height;
    AttributedString s = attributedStringValue();
    if (s.empty())
        return std::ceil(font().lineHeight()) + 2 * verticalInset();
    auto l = s.layout(width - 2 * horizontalInset(), LineBreakMode::byWordWrapping, maximumLines_);
    return std::ceil(l.size.height) + 2 * verticalInset();
}

Rect TextField::textRect() const {
    return insetRect(bounds(), horizontalInset(), verticalInset());
}

void TextField::drawBezel(GraphicsContext& context) {
    Rect b = bounds();
    if (bezeled_) {
        context.setFillColor(drawsBackground_ ? backgroundColor_ : Color::clear());
        // A stroke is centred on its path, so the inset of half a point keeps a 1 point border,
        // covering 0 to 1, inside the bounds. The fill uses the same rectangle and so ends under
        // the border.
        context.fillRoundedRect(insetRect(b, 0.5, 0.5), 3);
        context.setStrokeColor(editing_ ? Color::controlAccent()
                                        : Color::lightDark({0, 0, 0, 0.2}, {1, 1, 1, 0.2}));
        context.setLineWidth(editing_ ? 2 : 1);
        context.strokeRoundedRect(insetRect(b, 0.5, 0.5), 3);
    } else if (drawsBackground_) {
        context.setFillColor(backgroundColor_);
        context.fillRect(b);
    }
}

TextDrawOptions TextField::titleDrawOptions() const {
    TextDrawOptions options;
    options.lineBreakMode = wraps_ ? LineBreakMode::byWordWrapping : lineBreakMode_;
    options.maximumLines = wraps_ ? maximumLines_ : 1;
    // A bezeled field can be higher than its line because of the 22 point minimum, so its text is
    // centred in the spare room.
    options.verticallyCentred = bezeled_;
    return options;
}

void TextField::draw(GraphicsContext& context, const Rect& dirty) {
    drawBezel(context);
    Rect textRect = this->textRect();
    AttributedString s = attributedStringValue();
    // A label on an emphasized table row draws the label colours in the emphasized ink.
    if (!editing_ && !bezeled_ && !drawsBackground_ &&
        TableView::backgroundStyleOf(*this) == BackgroundStyle::emphasized) {
        AttributedString inked;
        for (auto run : s.runs()) {
            if (run.attributes.color)
                run.attributes.color = TableView::rowInk(*run.attributes.color, BackgroundStyle::emphasized,
                                                         effectiveAppearance());
            inked.append(run.text, run.attributes);
        }
        s = inked;
    }
    const TextDrawOptions options = titleDrawOptions();
    if (s.empty() && !placeholder_.empty()) {
        AttributedString p(placeholder_, {font(), Color::placeholderText()});
        context.drawText(p, textRect, options);
    } else {
        // The selection in the accent colour, grey while the window is not key.
        const bool key = window() && window()->isKeyWindow();
        if (editing_ && editor_.selection().length > 0) {
            // Both edges are widths of the text from its start. In "hello" with location 1 and
            // length 3, x0 is the width of "h" and x1 the width of "hell".
            double x0 = AttributedString(editor_.text().substr(0, editor_.selection().location), {font()})
                            .size()
                            .width;
            double x1 =
                AttributedString(editor_.text().substr(0, editor_.selection().end()), {font()}).size().width;
            context.setFillColor(key ? Color::controlAccent().withAlpha(0.3)
                                     : Color::lightDark({0, 0, 0, 0.12}, {1, 1, 1, 0.2}));
            context.fillRect({textRect.minX() + x0, textRect.minY(), x1 - x0, textRect.height()});
        }
        context.drawText(s, textRect, options);
        // The insertion point, in the key window only.
        if (editing_ && key && editor_.selection().length == 0 && !wraps_) {
            // Rounding to a whole point keeps the 1 point wide caret from being smeared over two
            // columns.
            const double x =
                std::round(textRect.minX() +
                           AttributedString(editor_.text().substr(0, editor_.selection().location), {font()})
                               .size()
                               .width);
            // The caret follows the font and not the field: at 13 points it is 17 high (16.9
            // rounded up), or as high as the text rectangle where that is lower.
            const double height = std::min(textRect.height(), std::ceil(font().pointSize() * 1.3));
            const Rect caret{x, textRect.midY() - height / 2, 1, height};
            if (sim::caretShown(context, caret)) {
                context.setFillColor(Color::label());
                context.fillRect(caret);
            }
        }
    }
}

bool TextField::becomeFirstResponder() {
    if (editable_) {
        editor_.setText(text_.string());
        // Focus starts with the whole text selected. When a click gave the focus, mouseDown() runs
        // afterwards and replaces this selection with its own.
        editor_.setSelection({0, editor_.text().size()});
        editing_ = true;
        setNeedsDisplay();
    } else if (selectable_) {
        // A field that is selectable but not editable loads the editor for copying only. editing_
        // stays off, so keyDown() refuses keys, and stringValue() goes on reading text_.
        editor_.setText(text_.string());
        editor_.setSelection({0, 0});
        selecting_ = true;
    }
    return true;
}

bool TextField::resignFirstResponder() {
    selecting_ = false;
    if (editing_) {
        // Losing the focus commits whatever the editor holds, without sending the action or
        // calling onTextChange_.
        text_ = AttributedString(editor_.text());
        editing_ = false;
        setNeedsDisplay();
    }
    return true;
}

void TextField::textDidChange() {
    setNeedsDisplay();
    if (onTextChange_)
        onTextChange_(*this);
}

namespace {

// The standard key bindings' command for a key, or nothing for a key that only edits.
std::string_view bindingCommand(const KeyEvent& e) {
    // Just these four modifiers count, so another flag bit in the event does not keep a plain key
    // from matching. Shift with Return does count and gives no command. The returned views point
    // at string literals and stay valid after the call.
    const uint64_t mods = e.modifierFlags & (ModifierFlag::shift | ModifierFlag::control |
                                             ModifierFlag::option | ModifierFlag::command);
    switch (e.keyCode) {
        case KeyCode::returnKey:
        case KeyCode::enter:
            return mods == 0 ? "insertNewline:" : "";
        case KeyCode::escape:
            return mods == 0 ? "cancelOperation:" : "";
        case KeyCode::tab:
            return mods == 0 ? "insertTab:" : "";
        case KeyCode::up:
            return mods == 0 ? "moveUp:" : mods == ModifierFlag::command ? "moveToBeginningOfDocument:" : "";
        case KeyCode::down:
            return mods == 0 ? "moveDown:" : mods == ModifierFlag::command ? "moveToEndOfDocument:" : "";
        case KeyCode::home:
            return mods == 0 ? "scrollToBeginningOfDocument:" : "";
        case KeyCode::end:
            return mods == 0 ? "scrollToEndOfDocument:" : "";
        default:
            return "";
    }
}

}  // namespace

bool TextField::keyDown(const KeyEvent& e) {
    if (!editing_)
        return false;
    // The handler sees the command before the field acts on the key. If it returns true the key is
    // used up; if it returns false, handling goes on below, so Return still commits the text.
    if (std::string_view command = bindingCommand(e); !command.empty() && onCommand_) {
        auto keep = weak_from_this().lock();
        if (onCommand_(*this, command))
            return true;
    }
    if (e.keyCode == KeyCode::returnKey) {
        // Return commits the text but does not end the editing: editing_ stays on and the
        // selection is left as it is.
        text_ = AttributedString(editor_.text());
        // A field without an action of its own leaves Return to the window's default button.
        if (!hasAction())
            return false;
        sendAction();
        return true;
    }
    // These keys are handed back before the editor sees them, so neither can end up as input in
    // the text.
    if (e.keyCode == KeyCode::tab || e.keyCode == KeyCode::escape)
        return false;
    bool changed = false;
    if (!editor_.handleKey(e, changed))
        return false;
    // A key that only moves the caret or the selection needs a redraw, but it must not be reported
    // as a text change.
    if (changed)
        textDidChange();
    else
        setNeedsDisplay();
    return true;
}

bool TextField::performStandardAction(StandardAction action) {
    // Copying and selecting all leave the text as it is, so a field that is only selectable may do
    // both, and `changed` needs no look afterwards.
    if (selecting_ && (action == StandardAction::copy || action == StandardAction::selectAll)) {
        bool changed = false;
        return editor_.perform(action, changed);
    }
    if (!editing_)
        return false;
    bool changed = false;
    // Whether an action was taken and whether it changed the text are separate answers: a copy can
    // be taken and change nothing, and then onTextChange_ stays quiet.
    bool taken = editor_.perform(action, changed);
    if (changed)
        textDidChange();
    return taken;
}

namespace {

// The character boundary of one line of `text` nearest a point `x` points from its start: past a
// character's middle, the point goes after it.
size_t textFieldBoundaryAt(const std::string& text, const Font& font, double x) {
    size_t at = 0;
    double before = 0;
    while (at < text.size()) {
        size_t next = at + 1;
        // UTF-8 continuation bytes have the form 10xxxxxx. Stepping over them keeps each boundary
        // between whole characters: an "é" stored as C3 A9 moves `next` from 0 to 2.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        // The whole prefix is measured, not the single character, so kerning and shaping between
        // neighbours are part of the width.
        const double after = AttributedString(text.substr(0, next), {font}).size().width;
        // For a character that spans 10 to 18 the middle is 14: an x of 13 stops in front of it,
        // and 14 goes past it. A negative x gives 0, and an x beyond the text gives its size.
        if (x < (before + after) / 2)
            break;
        before = after;
        at = next;
    }
    return at;
}

// Bytes from 0x80 up belong to multi-byte characters. Counting them as word bytes keeps accented
// words whole and never splits a character, and the apostrophe keeps "don't" as one word. The
// parameter is unsigned because std::isalnum() is undefined for negative values other than EOF.
bool textFieldWordByte(unsigned char c) {
    return c >= 0x80 || std::isalnum(c) || c == '_' || c == '\'';
}

// What a press of `clicks` selects at a boundary: nothing, the word (or run of other
// characters) there, or the whole field.
std::pair<size_t, size_t> textFieldUnitAt(const std::string& text, size_t at, int clicks) {
    if (clicks >= 3)
        return {0, text.size()};
    if (clicks == 2) {
        // The character after the boundary decides what is selected, or the one before it at the
        // end of the text. In "foo bar", 7 gives {4, 7} and 3, the space, gives {3, 4}. An empty
        // text gives {0, 0}.
        const bool word =
            at < text.size() ? textFieldWordByte(text[at]) : at > 0 && textFieldWordByte(text[at - 1]);
        size_t from = at, to = at;
        while (from > 0 && textFieldWordByte(text[from - 1]) == word)
            --from;
        while (to < text.size() && textFieldWordByte(text[to]) == word)
            ++to;
        return {from, to};
    }
    return {at, at};
}

}  // namespace

void TextField::mouseDown(const MouseEvent& e) {
    // An editable or selectable field became first responder as the click arrived; a plain
    // label lets the click through to the view under it.
    if (!editable_ && !selectable_) {
        View::mouseDown(e);
        return;
    }
    // The boundary search measures one unbroken line, so a wrapping field does not place its
    // selection by mouse.
    if (!editing_ || wraps_)
        return;
    // The click places the insertion point at the nearest character; a double click selects the
    // word there, a triple click the whole field, and Shift extends the selection.
    const std::string& text = editor_.text();
    const Point p = convertFrom(e.locationInWindow, nullptr);
    const size_t at = textFieldBoundaryAt(text, font(), p.x - textRect().minX());
    // The unit is kept for the drag that may follow, which then grows by characters, words or the
    // whole text. A fourth click counts as a third.
    pressUnit_ = std::clamp(e.clickCount, 1, 3);
    if (pressUnit_ == 1 && (e.modifierFlags & EventFlag::shift)) {
        // The press range shrinks to the old anchor, so a drag after a Shift click goes on
        // extending from there.
        pressFrom_ = pressTo_ = editor_.anchor();
        editor_.select(editor_.anchor(), at);
    } else {
        std::tie(pressFrom_, pressTo_) = textFieldUnitAt(text, at, pressUnit_);
        editor_.select(pressFrom_, pressTo_);
    }
    setNeedsDisplay();
}

void TextField::mouseDragged(const MouseEvent& e) {
    if (!editing_ || wraps_)
        return;
    const std::string& text = editor_.text();
    const Point p = convertFrom(e.locationInWindow, nullptr);
    const size_t at = textFieldBoundaryAt(text, font(), p.x - textRect().minX());
    const auto [from, to] = textFieldUnitAt(text, at, pressUnit_);
    // The unit first pressed stays selected whichever way the drag goes. With "bar" of "foo bar
    // baz" pressed as {4, 7}, dragging to "foo" selects from 7 back to 0, and dragging to "baz"
    // from 4 to 11.
    if (from < pressFrom_)
        editor_.select(pressTo_, from);
    else
        editor_.select(pressFrom_, std::max(to, pressTo_));
    setNeedsDisplay();
}

void TextField::resetCursorRects() {
    if (editable_ || selectable_)
        addCursorRect(bounds(), CursorShape::iBeam);
}

bool TextField::isAccessibilityElement() const {
    return true;
}

std::string TextField::accessibilityRole() const {
    return editable_ ? Role::textField : Role::staticText;
}

std::string TextField::accessibilityLabel() const {
    std::string own = View::accessibilityLabel();
    if (!own.empty())
        return own;
    // The placeholder stands in as the name of an editable field without a label. A static text
    // gets no name here, as its text is already given as its value.
    return editable_ ? placeholder_ : "";
}

std::string TextField::accessibilityValue() const {
    return stringValue();
}

}  // namespace mac
