#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Event.h"
#include "platform/ui/Picture.h"

namespace mac {

class Menu;
class View;

// One entry of a menu.
class MenuItem {
  public:
    using Action = std::function<void(MenuItem&)>;

    explicit MenuItem(std::string title = "", Action action = nullptr, std::string keyEquivalent = "");
    static std::shared_ptr<MenuItem> separator();

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(std::optional<AttributedString> t) { attributedTitle_ = std::move(t); }
    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    bool hasAction() const { return action_ != nullptr || standardAction_.has_value(); }
    // An Edit-menu item sends its action to the key window's first responder.
    void setStandardAction(std::optional<StandardAction> a) { standardAction_ = a; }
    std::optional<StandardAction> standardAction() const { return standardAction_; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { keyEquivalent_ = std::move(k); }
    uint64_t keyEquivalentModifierMask() const { return keyMask_; }
    void setKeyEquivalentModifierMask(uint64_t m) { keyMask_ = m; }
    int state() const { return state_; }
    void setState(int s) { state_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    bool isSeparatorItem() const { return separator_; }
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> m);
    const Picture& image() const { return image_; }
    void setImage(Picture i) { image_ = std::move(i); }
    const std::string& representedObject() const { return represented_; }
    void setRepresentedObject(std::string r) { represented_ = std::move(r); }
    int indentationLevel() const { return indentation_; }
    void setIndentationLevel(int l) { indentation_ = l; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { toolTip_ = std::move(t); }
    Menu* menu() const { return menu_; }

    // Runs the item's action, as choosing it does; false when it is disabled or has none.
    bool perform();

  private:
    friend class Menu;
    std::string title_;
    std::optional<AttributedString> attributedTitle_;
    Action action_;
    std::optional<StandardAction> standardAction_;
    std::string keyEquivalent_;
    uint64_t keyMask_ = ModifierFlag::command;
    int state_ = 0;
    bool enabled_ = true;
    bool hidden_ = false;
    bool separator_ = false;
    std::shared_ptr<Menu> submenu_;
    Picture image_;
    std::string represented_;
    int indentation_ = 0;
    int tag_ = 0;
    std::string toolTip_;
    Menu* menu_ = nullptr;
};

// What a menu tells its owner. `needsUpdate` runs every time the menu is about to open, so the
// owner can rebuild it.
struct MenuDelegate {
    std::function<void(Menu&)> needsUpdate;
    std::function<void(Menu&)> willOpen;
    std::function<void(Menu&)> didClose;
};

// A menu: the status menu, a pop-up button's list, a context menu, the main menu.
class Menu : public std::enable_shared_from_this<Menu> {
  public:
    explicit Menu(std::string title = "");

    const std::string& title() const { return title_; }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    size_t numberOfItems() const { return items_.size(); }
    MenuItem* item(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
    MenuItem& addItem(std::shared_ptr<MenuItem> item);
    MenuItem& addItem(std::string title, MenuItem::Action action = nullptr, std::string keyEquivalent = "");
    void addSeparator();
    MenuItem& insertItem(std::shared_ptr<MenuItem> item, size_t index);
    void removeItem(size_t index);
    void removeAllItems();
    MenuItem* itemWithTitle(const std::string& title) const;
    int indexOfItem(const MenuItem& item) const;

    MenuDelegate& delegate() { return delegate_; }

    // Opens the menu at a point of a view (or of the screen when no view), as the platform's
    // menu tracking does: the delegate rebuilds it, then the user chooses an item or dismisses
    // the menu. Answers whether an item was chosen; its action has run by then.
    bool popUp(const MenuItem* positioningItem, Point location, View* view);
    bool isOpen() const { return open_; }
    // The menu open now, if any.
    static Menu* openMenu();
    // Chooses an item of the open menu (a path of items through submenus is allowed) or closes
    // it without a choice.
    bool choose(MenuItem& item);
    void cancelTracking();

    // Finds an enabled item whose key equivalent matches, in this menu and its submenus, and
    // runs it. True when one matched: it took the key, whether its action acted or beeped.
    bool performKeyEquivalent(const KeyEvent& e);

    // The application's main menu, whose key equivalents (such as the Edit menu's) apply in
    // every window.
    static std::shared_ptr<Menu> mainMenu();
    // Whether the menu bar shows on the main screen: not while a full-screen window hides it.
    static bool menuBarVisible();
    static void setMainMenu(std::shared_ptr<Menu> menu);

    // Called when a menu opens (with what `popUp` was given) and when it closes, so that the
    // window server can show it.
    using OpenObserver = std::function<void(Menu&, bool open, View* view, Point location)>;
    static void setOpenObserver(OpenObserver observer);

  private:
    void close();

    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    MenuDelegate delegate_;
    bool open_ = false;
    std::shared_ptr<bool> chosen_;
};

}  // namespace mac
