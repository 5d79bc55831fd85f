/*
 * Keeps the list of status items and lays out one small borderless window for each along the top
 * of the screen. Each item owns a button, which is its window's content view, and the button
 * passes presses back to the item, which opens its menu or, without one, performs the button's
 * click. Adding, removing, hiding or updating an item runs StatusBar::arrange, which works out
 * every position afresh from the shared list.
 */
#include "platform/ui/StatusItem.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace mac {

namespace {

// The list shares ownership, so an item stays alive until removeStatusItem even if the caller
// drops its pointer.
std::vector<std::shared_ptr<StatusItem>>& statusItems() {
    static std::vector<std::shared_ptr<StatusItem>> items;
    return items;
}

}  // namespace

StatusBarButton::StatusBarButton(StatusItem& item) : item_(item) {
    setBordered(false);
    setImagePosition(ImagePosition::imageLeft);
    setFont(Font::system(Font::menuFontSize()));
}

void StatusBarButton::draw(GraphicsContext& context, const Rect& dirty) {
    // While its menu is open the item sits on a rounded highlight, as the menu bar's titles do.
    if (item_.menu() && Menu::openMenu() == item_.menu().get()) {
        const bool dark = window() && window()->effectiveAppearance() == Appearance::darkAqua;
        context.setFillColor(dark ? Color(1, 1, 1, 0.25) : Color(0, 0, 0, 0.12));
        context.fillRoundedRect({1, 2, bounds().width() - 2, bounds().height() - 4}, 4);
    }
    if (appearsDisabled_)
        context.setAlpha(0.4);
    // The alpha is set after the highlight is filled, so only the button's own content is dimmed.
    Button::draw(context, dirty);
}

void StatusBarButton::mouseDown(const MouseEvent& e) {
    // Status items react on the press, as menus do.
    item_.click();
}

bool StatusBarButton::accessibilityPerformPress() {
    item_.click();
    return true;
}

StatusItem::StatusItem(double length) : length_(length) {
    // The button keeps a reference to this item, so it must not be used after the item is gone.
    button_ = std::make_shared<StatusBarButton>(*this);
    window_ = std::make_shared<Window>(Rect{0, 0, 24, StatusBar::thickness}, StyleMask::borderless);
    window_->setLevel(WindowLevel::statusBar);
    window_->setFollowsMenuBarAppearance(true);
    window_->setBackgroundColor(Color::clear());
    window_->setOpaque(false);
    window_->setHasShadow(false);
    window_->setReleasedWhenClosed(false);
    window_->setContentView(button_);
}

void StatusItem::setVisible(bool v) {
    visible_ = v;
    StatusBar::arrange();
}

void StatusItem::click() {
    if (menu_) {
        // The highlight depends on which menu is open, so the button needs a redraw.
        button_->setNeedsDisplay();
        menu_->popUp(nullptr, {0, 0}, button_.get());
        return;
    }
    button_->performClick();
}

void StatusItem::update() {
    StatusBar::arrange();
}

std::shared_ptr<StatusItem> StatusBar::statusItem(double length) {
    auto item = std::make_shared<StatusItem>(length);
    // New items go to the front of the list, and arrange starts from the right, so the newest sits
    // rightmost and pushes the others left.
    statusItems().insert(statusItems().begin(), item);
    arrange();
    return item;
}

void StatusBar::removeStatusItem(StatusItem& item) {
    // The window is hidden first, because erasing the entry may release the last pointer to the
    // item.
    item.window().orderOut();
    std::erase_if(statusItems(), [&](auto& i) { return i.get() == &item; });
    arrange();
}

std::vector<std::shared_ptr<StatusItem>> StatusBar::items() {
    return statusItems();
}

void StatusBar::arrange() {
    Rect screen = AppWindows::mainScreenVisibleFrame();
    // The menu bar sits above the usable area; items run leftwards from its right end.
    double x = screen.maxX() - 200;
    double y = screen.maxY();
    for (auto& item : statusItems()) {
        if (!item->isVisible()) {
            item->window().orderOut();
            continue;
        }
        Size content = item->button()->intrinsicContentSize();
        // A negative length means fit the content: a content width of 30.4 gives 31 + 10 = 41, and
        // one of 8 gives the minimum of 24.
        double width = item->length() >= 0 ? item->length() : std::max(24.0, std::ceil(content.width) + 10);
        x -= width;
        item->window().setFrame({x, y, width, thickness});
        item->window().orderFrontRegardless();
    }
}

}  // namespace mac
