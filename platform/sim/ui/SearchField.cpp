/*
 * A text field drawn as a capsule with a magnifying glass, which sends its action on each text
 * change so that a search can follow the typing.
 */
#include "platform/ui/SearchField.h"

#include "platform/ui/GraphicsContext.h"

namespace mac {

SearchField::SearchField(Rect frame) : TextField(frame) {
    setEditable(true);
    setSelectable(true);
    setBezeled(true);
    setDrawsBackground(true);
    setPlaceholderString("Search");
}

std::shared_ptr<SearchField> SearchField::make(Action action) {
    auto s = std::make_shared<SearchField>();
    s->setAction(std::move(action));
    s->setFrameSize({180, s->intrinsicContentSize().height});
    return s;
}

void SearchField::textDidChange() {
    TextField::textDidChange();
    sendAction();
}

Rect SearchField::textRect() const {
    Rect r = TextField::textRect();
    // Moves the text 16 to the right to clear the glass and leaves 4 free at the right end: a base
    // width of 180 becomes 160.
    return {r.minX() + 16, r.minY(), r.width() - 20, r.height()};
}

void SearchField::drawBezel(GraphicsContext& context) {
    // A capsule with the glass in its left end.
    Rect b = bounds();
    context.setFillColor(Color::lightDark({0, 0, 0, 0.05}, {1, 1, 1, 0.1}));
    context.fillRoundedRect(insetRect(b, 0.5, 0.5), b.height() / 2);
    if (isEditing()) {
        context.setStrokeColor(Color::controlAccent());
        context.setLineWidth(2);
        context.strokeRoundedRect(insetRect(b, 1, 1), b.height() / 2);
    }
    if (auto glass = Picture::symbol("magnifyingglass")) {
        double side = 13;
        // Centred vertically: in a field 22 high the 13-point glass starts at 4.5.
        context.drawImage(*glass, {6, (b.height() - side) / 2, side, side}, 1, Color::secondaryLabel());
    }
}

}  // namespace mac
