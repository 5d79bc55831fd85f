/*
 * Shows an open menu as a window with a row view for each item that is not hidden, and turns
 * pointer events on the rows into highlighting, submenus and choices. The constructor measures the
 * items, lays out the rows and brings the window to the front; from then on the rows call back
 * through hover and press. An open submenu is another MenuWindow owned by its parent, and the
 * whole chain shares one root menu, which receives a choice made at any depth. Menus are held
 * weakly, and rows check a shared life token before they call their window.
 */
#include "platform/sim/ui/MenuWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

namespace mac::sim {

namespace {

constexpr double kInset = 5;
// Where a title starts without image or indentation; the check mark is drawn in the space before
// it.
constexpr double kTextLeft = 22;

// The text shown for an item's key equivalent, such as "⌘Q".
std::string keyText(const MenuItem& item) {
    if (item.keyEquivalent().empty())
        return {};
    std::string out;
    uint64_t m = item.keyEquivalentModifierMask();
    if (m & ModifierFlag::control)
        out += "⌃";
    if (m & ModifierFlag::option)
        out += "⌥";
    // A capital letter as key equivalent means the key with Shift.
    const std::string& raw = item.keyEquivalent();
    bool capital = raw.size() == 1 && std::isupper(static_cast<unsigned char>(raw[0]));
    if ((m & ModifierFlag::shift) || capital)
        out += "⇧";
    if (m & ModifierFlag::command)
        out += "⌘";
    // A single letter is shown as a capital either way: "s" with Command gives "⌘S", "S" with
    // Command gives "⇧⌘S". Longer keys stay as they are.
    std::string key = item.keyEquivalent();
    if (key.size() == 1)
        key[0] = char(std::toupper(static_cast<unsigned char>(key[0])));
    return out + key;
}

// One row of an open menu.
class MenuItemView : public View {
  public:
    MenuItemView(std::shared_ptr<MenuItem> item, Rect frame, MenuWindow& owner, std::weak_ptr<bool> alive,
                 double imageColumn)
        : View(frame),
          item_(std::move(item)),
          owner_(owner),
          alive_(std::move(alive)),
          imageColumn_(imageColumn) {
        setFlipped(true);
        setAccessibilityElement(!item_->isSeparatorItem());
        setAccessibilityRole("AXMenuItem");
        setToolTip(item_->toolTip());
        addTrackingArea({bounds(), TrackingOption::mouseEnteredAndExited | TrackingOption::inVisibleRect});
    }

    std::string accessibilityLabel() const override { return item_->title(); }
    std::string accessibilityValue() const override { return item_->state() ? "1" : "0"; }
    bool isAccessibilityEnabled() const override { return item_->isEnabled(); }
    std::string className() const override { return "MenuItemView"; }

    void draw(GraphicsContext& context, const Rect&) override {
        Rect b = bounds();
        if (item_->isSeparatorItem()) {
            context.setFillColor(Color::separator());
            context.fillRect({kInset + 5, std::floor(b.height() / 2), b.width() - 2 * kInset - 10, 1});
            return;
        }
        // The life token must be tested before owner_ is used, as the reference dangles once the
        // window is gone. A disabled item can be the highlighted one, but it gets neither the fill
        // nor the white text.
        bool highlighted = pressed_ || (!alive_.expired() && owner_.isHighlighted(*item_));
        if (highlighted && item_->isEnabled()) {
            context.setFillColor(Color::controlAccent());
            context.fillRoundedRect({kInset, 0, b.width() - 2 * kInset, b.height()}, 4);
        }
        Color color = !item_->isEnabled() ? Color::tertiaryLabel()
                      : highlighted       ? Color::whiteColor()
                                          : Color::label();
        TextAttributes attributes{Font::system(Font::systemFontSize()), color, std::nullopt, false};
        TextDrawOptions options;
        options.lineBreakMode = LineBreakMode::byTruncatingTail;
        options.maximumLines = 1;
        options.verticallyCentred = true;
        // A positive state draws the check mark, a negative one the dash, and zero nothing.
        if (item_->state() != 0)
            context.drawText(AttributedString(item_->state() > 0 ? "✓" : "–", attributes),
                             {kInset + 4, 0, 14, b.height()}, options);
        double indent = 10.0 * item_->indentationLevel();
        std::string keys = keyText(*item_);
        double keyWidth = keys.empty() ? 0 : AttributedString(keys, attributes).size().width + 8;
        // Images have a column of their own after the check mark's, inside the highlight.
        if (const Picture& image = item_->image(); !image.empty()) {
            Size s = image.size();
            context.drawImage(image, {kTextLeft + indent, (b.height() - s.height) / 2, s.width, s.height});
        }
        AttributedString title = item_->attributedTitle()
                                     ? item_->attributedTitle()->withDefaults(*attributes.font, color)
                                     : AttributedString(item_->title(), attributes);
        // The constructor must reserve at least what is used here. A title of 100 points with a 20
        // point key text asks for 100 + 22 + 24 + 20 + 20 = 186, and of that 186 - 22 - 28 - 12 =
        // 124 is left for the title.
        const double textLeft = kTextLeft + indent + imageColumn_;
        context.drawText(title, {textLeft, 0, b.width() - textLeft - keyWidth - 12, b.height()}, options);
        if (!keys.empty())
            context.drawText(AttributedString(keys, attributes),
                             {b.width() - keyWidth - 12, 0, keyWidth, b.height()}, options);
        if (item_->submenu())
            context.drawText(AttributedString("›", attributes), {b.width() - 20, 0, 10, b.height()}, options);
    }

    void mouseEntered(const MouseEvent&) override { hover(); }
    void mouseMoved(const MouseEvent&) override { hover(); }
    void mouseDown(const MouseEvent&) override { setPressed(true); }
    void mouseUp(const MouseEvent& e) override {
        setPressed(false);
        // A release outside the row chooses nothing, so the user can drag off to change their
        // mind. The press comes last because choosing closes the menu.
        Point p = convertFrom(e.locationInWindow, nullptr);
        if (bounds().contains(p))
            accessibilityPerformPress();
    }
    bool accessibilityPerformPress() override {
        if (alive_.expired() || !item_->isEnabled() || item_->isSeparatorItem())
            return false;
        // Choosing closes the menu; the press counts whether or not the action ran.
        return owner_.press(*item_, frame());
    }

  private:
    // A separator changes nothing, so an open submenu stays open while the pointer crosses it. A
    // disabled item does go through, and closes the submenu.
    void hover() {
        if (!alive_.expired() && !item_->isSeparatorItem())
            owner_.hover(*item_, frame());
    }
    void setPressed(bool p) {
        pressed_ = p;
        setNeedsDisplay();
    }

    std::shared_ptr<MenuItem> item_;
    // Valid only while alive_ has not expired.
    MenuWindow& owner_;
    std::weak_ptr<bool> alive_;
    double imageColumn_ = 0;
    bool pressed_ = false;
};

}  // namespace

// The menu must be owned by a shared pointer, or weak_from_this is empty and no choice can reach
// it. Without a live root, this menu is itself the root of the chain.
MenuWindow::MenuWindow(mac::Menu& menu, Point topLeft, const Rect& bounds, std::weak_ptr<mac::Menu> root,
                       double leftwardEdge)
    : menu_(menu.weak_from_this()),
      root_(root.expired() ? menu.weak_from_this() : root),
      bounds_(bounds),
      isSubmenu_(!root.expired()) {
    TextAttributes attributes{Font::system(Font::systemFontSize()), std::nullopt, std::nullopt, false};
    // At least 180 points wide; the height starts with the top and bottom inset. Three items and a
    // separator give 10 + 3 * 22 + 11 = 87.
    double width = 180, height = 2 * kInset;
    // The widest image and a gap, when any item has one: the titles start after it.
    double imageColumn = 0;
    // All rows share the column, so titles line up even where an item has no image: a widest image
    // of 16 points makes it 22, and titles start at 44.
    for (auto& item : menu.items())
        if (!item->isHidden() && !item->image().empty())
            imageColumn = std::max(imageColumn, std::ceil(item->image().size().width) + 6);
    for (auto& item : menu.items()) {
        if (item->isHidden())
            continue;
        if (item->isSeparatorItem()) {
            height += separatorHeight;
            continue;
        }
        // A styled title (a bold one) is measured as it is drawn.
        const AttributedString title =
            item->attributedTitle() ? item->attributedTitle()->withDefaults(*attributes.font, Color::label())
                                    : AttributedString(item->title(), attributes);
        double w = title.size().width + kTextLeft + imageColumn + 24 + 10.0 * item->indentationLevel();
        if (std::string k = keyText(*item); !k.empty())
            w += AttributedString(k, attributes).size().width + 20;
        width = std::max(width, std::ceil(w));
        height += rowHeight;
    }
    auto content = std::make_shared<View>(Rect{0, 0, width, height});
    content->setFlipped(true);
    content->setWantsLayer(true);
    content->layer()->backgroundColor = Color::windowBackground().resolved(AppearanceCenter::effective());
    content->layer()->cornerRadius = 6;
    content->layer()->masksToBounds = true;
    double y = kInset;
    // Must skip the same items and use the same heights as the measuring loop above, or the rows
    // would not fill the window exactly.
    for (auto& item : menu.items()) {
        if (item->isHidden())
            continue;
        double h = item->isSeparatorItem() ? separatorHeight : rowHeight;
        content->addSubview(
            std::make_shared<MenuItemView>(item, Rect{0, y, width, h}, *this, alive_, imageColumn));
        y += h;
    }
    // Kept on the screen: a menu that would run off the bottom or the right edge moves back; a
    // submenu opens on the other side of its parent instead.
    Rect frame{topLeft.x, topLeft.y - height, width, height};
    // An area without width turns the fitting off. Example: a parent from 700 to 880 on a screen
    // 1000 wide would put a 180 point submenu at 880 to 1060, so it goes to 700 - 180 = 520
    // instead. The outer max comes last, so a menu wider than the area keeps its left edge
    // visible.
    if (bounds.width() > 0) {
        if (leftwardEdge >= 0 && frame.maxX() > bounds.maxX())
            frame.origin.x = leftwardEdge - width;
        frame.origin.x = std::max(bounds.minX(), std::min(frame.minX(), bounds.maxX() - width));
        frame.origin.y = std::max(bounds.minY(), frame.minY());
    }
    window_ = std::make_shared<Window>(frame, StyleMask::borderless | StyleMask::nonactivatingPanel, true);
    window_->setLevel(WindowLevel::popUpMenu);
    window_->setBackgroundColor(Color::clear());
    window_->setOpaque(false);
    // The window the user was working in stays key, which standard actions such as performClose
    // rely on when they look up the key window.
    window_->setCanBecomeKey(false);
    window_->setContentView(content);
    window_->setTitle(menu.title());
    window_->orderFrontRegardless();
}

MenuWindow::~MenuWindow() {
    *alive_ = false;
    close();
}

// Runs twice for a submenu ended by closeSubmenu, once directly and once from the destructor.
// Exchanging isOpen_ for false tells the delegate only the first time.
void MenuWindow::close() {
    if (submenu_)
        submenu_->close();
    if (window_)
        window_->orderOut();
    // A submenu tells its delegate when it closes; the top menu's closing is the menu's own.
    if (isSubmenu_ && window_ && std::exchange(isOpen_, false))
        if (auto m = menu_.lock(); m && m->delegate().didClose)
            m->delegate().didClose(*m);
}

bool MenuWindow::contains(int windowNumber) const {
    return window_->windowNumber() == windowNumber || (submenu_ && submenu_->contains(windowNumber));
}

MenuWindow* MenuWindow::find(int windowNumber) {
    if (window_->windowNumber() == windowNumber)
        return this;
    return submenu_ ? submenu_->find(windowNumber) : nullptr;
}

// Each window asks its submenu first and closes it only if that one had nothing to close. With a
// root, a middle and an inner menu open, the middle one closes the inner one and answers true, so
// the root keeps the middle one.
bool MenuWindow::closeInnermostSubmenu() {
    if (!submenu_)
        return false;
    if (!submenu_->closeInnermostSubmenu())
        closeSubmenu();
    return true;
}

bool MenuWindow::isHighlighted(const MenuItem& item) const {
    return highlighted_.lock().get() == &item;
}

void MenuWindow::hover(MenuItem& item, const Rect& row) {
    if (!isHighlighted(item)) {
        highlighted_.reset();
        // The weak reference has to come from the menu's own shared pointers, so the item is
        // looked up by address. An item that is no longer in the menu leaves nothing highlighted.
        if (auto m = menu_.lock())
            for (auto& i : m->items())
                if (i.get() == &item)
                    highlighted_ = i;
        window_->contentView()->setNeedsDisplay();
    }
    if (item.submenu() && item.isEnabled())
        openSubmenu(item, row);
    else
        closeSubmenu();
}

bool MenuWindow::press(MenuItem& item, const Rect& row) {
    if (item.submenu()) {
        hover(item, row);
        return true;
    }
    // The choice goes to the root because choose refuses a menu that was not opened by popUp, and
    // openSubmenu does not call popUp for a submenu. The lock also keeps the root alive while the
    // action runs.
    auto root = root_.lock();
    if (!root)
        return false;
    root->choose(item);
    return true;
}

void MenuWindow::openSubmenu(MenuItem& item, const Rect& row) {
    // Moving within the row must not rebuild a submenu that is already open.
    if (submenu_ && submenuItem_.lock().get() == &item)
        return;
    // Has to come before submenuItem_ is set, since closeSubmenu clears it.
    closeSubmenu();
    std::shared_ptr<mac::Menu> sub = item.submenu();
    if (auto m = menu_.lock())
        for (auto& i : m->items())
            if (i.get() == &item)
                submenuItem_ = i;
    // The submenu is rebuilt each time it opens, as the top menu is.
    if (sub->delegate().needsUpdate)
        sub->delegate().needsUpdate(*sub);
    if (sub->delegate().willOpen)
        sub->delegate().willOpen(*sub);
    // Beside the row, its first item level with the row.
    Rect f = window_->frame();
    // Rows count down from the window's top while the screen counts up. For a row at 27 in a
    // window whose top is at 500, the submenu's top is 500 - 27 + 5 = 478; its first row lies 5
    // lower, at 473, level with the parent's row.
    Point topLeft{f.maxX(), f.maxY() - row.minY() + kInset};
    submenu_ = std::make_unique<MenuWindow>(*sub, topLeft, bounds_, root_, f.minX());
    // Set only here, so didClose answers the willOpen sent above.
    submenu_->isOpen_ = true;
}

void MenuWindow::closeSubmenu() {
    submenuItem_.reset();
    // Moved out first, so a delegate called during the close already finds no open submenu.
    if (auto old = std::move(submenu_))
        old->close();
}

}  // namespace mac::sim
