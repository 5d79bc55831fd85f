#include "platform/ui/TextView.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace mac {

TextView::TextView(Rect frame) : Control(frame) {
    setFont(Font::system(Font::systemFontSize()));
    setHuggingPriority(250, LayoutAxis::horizontal);
    setHuggingPriority(250, LayoutAxis::vertical);
}

void TextView::setString(const std::string& s) {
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
    if (onSelectionChange_ && editor_.selection() != before)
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
    Rect text{b.minX() + inset_.width + 5, b.minY() + inset_.height, b.width() - 2 * inset_.width - 10,
              b.height() - 2 * inset_.height};
    if (!context.isFlipped())
        text.origin.y = b.minY() + inset_.height;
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
    reportSelection(before);
    return true;
}

bool TextView::performStandardAction(StandardAction action) {
    if (action == StandardAction::paste) {
        if (!editable_)
            return false;
        paste();
        return true;
    }
    bool changed = false;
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
