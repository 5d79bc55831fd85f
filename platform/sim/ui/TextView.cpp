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

void TextView::paste() {
    bool changed = false;
    editor_.perform(StandardAction::paste, changed);
    if (changed)
        didChangeText();
}

void TextView::didChangeText() {
    setNeedsDisplay();
    if (onChange_)
        onChange_(*this);
}

void TextView::insertText(const std::string& s) {
    if (!editable_)
        return;
    editor_.insert(s);
    didChangeText();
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
    if (!editor_.handleKey(e, changed))
        return false;
    if (changed)
        didChangeText();
    else
        setNeedsDisplay();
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
    bool taken = editor_.perform(action, changed);
    if (changed)
        didChangeText();
    return taken;
}

}  // namespace mac
