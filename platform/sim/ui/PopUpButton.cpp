/*
 * Implements a button that shows one selected title and opens a menu to change it. A click or an
 * accessibility press goes through performClick(), which gives the menu items their actions and
 * then pops the menu up. A chosen item calls back into selectItem() and then runs the button's own
 * action. The selection is an index into the menu, with -1 for none, and drawing reads the title
 * through it.
 */
#include "platform/ui/PopUpButton.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace mac {

PopUpButton::PopUpButton(Rect frame) : Control(frame), menu_(std::make_shared<Menu>()) {
    setFont(Font::system(Font::systemFontSize()));
}

std::shared_ptr<PopUpButton> PopUpButton::make(const std::vector<std::string>& titles, Action action) {
    auto p = std::make_shared<PopUpButton>();
    p->addItems(titles);
    p->setAction(std::move(action));
    // Comes after the items are added, because the width is measured from their titles.
    p->setFrameSize(p->intrinsicContentSize());
    return p;
}

// Runs on each click just before the menu opens, so items added since the last click get their
// action too. It replaces an action set on an item by other means.
void PopUpButton::wireItems() {
    // Each item selects itself and runs the button's action.
    for (auto& item : menu_->items()) {
        if (item->isSeparatorItem())
            continue;
        // The button owns the menu and so the items with their actions. A strong pointer in the
        // action would close that circle and keep the button alive for good.
        std::weak_ptr<View> weak = weak_from_this();
        MenuItem* raw = item.get();
        item->setAction([weak, raw](MenuItem&) {
            auto self = std::static_pointer_cast<PopUpButton>(weak.lock());
            if (!self)
                return;
            // Selects before sending, so that the action's receiver already reads the new choice.
            self->selectItem(self->menu_->indexOfItem(*raw));
            self->sendAction();
        });
    }
}

void PopUpButton::addItem(const std::string& title) {
    menu_->addItem(title);
    // The first title added to a button without a selection becomes the selection; later ones
    // leave it alone.
    if (selected_ < 0)
        selected_ = 0;
    setNeedsDisplay();
}

void PopUpButton::addItems(const std::vector<std::string>& titles) {
    for (auto& t : titles)
        addItem(t);
}

void PopUpButton::removeAllItems() {
    menu_->removeAllItems();
    selected_ = -1;
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> out;
    for (auto& i : menu_->items())
        out.push_back(i->title());
    return out;
}

MenuItem* PopUpButton::selectedItem() const {
    return selected_ >= 0 ? menu_->item(size_t(selected_)) : nullptr;
}

std::string PopUpButton::titleOfSelectedItem() const {
    MenuItem* i = selectedItem();
    return i ? i->title() : "";
}

void PopUpButton::selectItem(int index) {
    // An index outside the menu clears the selection: with three items, 3 and -1 both end as -1.
    selected_ = index >= 0 && size_t(index) < menu_->numberOfItems() ? index : -1;
    // Every item is set, which also takes the mark off the one selected before. A pull-down menu
    // marks none.
    for (size_t i = 0; i < menu_->numberOfItems(); ++i)
        menu_->item(i)->setState(int(i) == selected_ && !pullsDown_ ? 1 : 0);
    setNeedsDisplay();
}

bool PopUpButton::selectItem(const std::string& title) {
    MenuItem* i = menu_->itemWithTitle(title);
    if (!i)
        return false;
    selectItem(menu_->indexOfItem(*i));
    return true;
}

void PopUpButton::performClick() {
    if (!isEnabled())
        return;
    wireItems();
    menu_->popUp(selectedItem(), {0, 0}, this);
}

Size PopUpButton::intrinsicContentSize() const {
    double widest = 0;
    for (auto& i : menu_->items())
        widest = std::max(widest, AttributedString(i->title(), {font()}).size().width);
    double height = controlSize() == ControlSize::small ? 18 : controlSize() == ControlSize::mini ? 15 : 21;
    // The 36 makes room for the text's left margin and the arrows box. A widest title of 60.2
    // gives 61 + 36 = 97, and draw() then leaves 97 - 1 - 28 = 68 for the text, from 8 to 76,
    // short of the box at 79.5. Changing the numbers here or there means checking both.
    return {std::ceil(widest) + 36, height};
}

void PopUpButton::draw(GraphicsContext& context, const Rect& dirty) {
    Rect b = insetRect(bounds(), 0.5, 1);
    if (!isEnabled())
        context.setAlpha(0.5);
    context.setFillColor(Color::lightDark({1, 1, 1, 1}, {0.4, 0.4, 0.4, 1}));
    context.fillRoundedRect(b, 5);
    context.setStrokeColor(Color::lightDark({0, 0, 0, 0.18}, {1, 1, 1, 0.1}));
    context.setLineWidth(1);
    context.strokeRoundedRect(b, 5);
    // The arrows box at the right end.
    Rect arrows{b.maxX() - 17, b.minY() + 2, 15, b.height() - 4};
    context.setFillColor(Color::controlAccent());
    context.fillRoundedRect(arrows, 4);
    context.setStrokeColor(Color::whiteColor());
    context.setLineWidth(1.3);
    context.setLineCap(LineCap::round);
    double cx = arrows.midX(), cy = arrows.midY();
    // Two chevrons mirrored about the centre, each 6 wide and 3 high with 3 between them, so the
    // pair looks the same whichever way y runs.
    Path chevrons;
    chevrons.moveTo({cx - 3, cy - 1.5});
    chevrons.lineTo({cx, cy - 4.5});
    chevrons.lineTo({cx + 3, cy - 1.5});
    chevrons.moveTo({cx - 3, cy + 1.5});
    chevrons.lineTo({cx, cy + 4.5});
    chevrons.lineTo({cx + 3, cy + 1.5});
    context.strokePath(chevrons);
    double lineHeight = std::ceil(font().lineHeight());
    context.drawText(AttributedString(titleOfSelectedItem(), {font(), Color::label()}),
                     {8, (bounds().height() - lineHeight) / 2, b.width() - 28, lineHeight},
                     {LineBreakMode::byTruncatingTail, 1, false});
}

void PopUpButton::mouseDown(const MouseEvent& e) {
    performClick();
}

bool PopUpButton::accessibilityPerformPress() {
    // performClick() also stops when disabled but says nothing, so the test is repeated here to
    // answer false.
    if (!isEnabled())
        return false;
    performClick();
    return true;
}

}  // namespace mac
