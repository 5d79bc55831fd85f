#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace mac::sim {

// An open menu as the user sees it: a borderless window at the pop-up menu level with one row
// per item. Clicking an enabled row chooses its item; each row is an Accessibility menu item.
// A row with a submenu opens it, when the pointer rests on the row or the row is clicked, as a
// window of its own beside the row; choosing in a submenu chooses for the whole chain, which
// then closes.
class MenuWindow {
  public:
    // Opens the window with its top left corner at `topLeft` (screen coordinates), kept on the
    // screen area `bounds`. `root` is the menu being tracked, of which this one is a submenu; a
    // submenu that would run off the right edge opens leftwards so that its right edge is at
    // `leftwardEdge`.
    MenuWindow(mac::Menu& menu, Point topLeft, const Rect& bounds, std::weak_ptr<mac::Menu> root = {},
               double leftwardEdge = -1);
    ~MenuWindow();
    MenuWindow(const MenuWindow&) = delete;
    MenuWindow& operator=(const MenuWindow&) = delete;

    mac::Menu* menu() const { return menu_.lock().get(); }
    Window& window() { return *window_; }
    // Closes this window and its open submenus.
    void close();

    // The open submenu window, if any.
    MenuWindow* submenu() const { return submenu_.get(); }
    // Whether this window or one of its open submenus is the window with this number.
    bool contains(int windowNumber) const;
    // This window or the open submenu window with this number.
    MenuWindow* find(int windowNumber);
    // Closes the innermost open submenu; false when none is open.
    bool closeInnermostSubmenu();

    // Used by the rows: the pointer rests on an item's row (a submenu opens, another closes), or
    // the row was clicked or pressed (the item is chosen, or its submenu opens).
    void hover(MenuItem& item, const Rect& rowInWindow);
    bool press(MenuItem& item, const Rect& rowInWindow);
    bool isHighlighted(const MenuItem& item) const;

    static constexpr double rowHeight = 22;
    static constexpr double separatorHeight = 11;

  private:
    void openSubmenu(MenuItem& item, const Rect& rowInWindow);
    void closeSubmenu();

    std::weak_ptr<mac::Menu> menu_;
    std::weak_ptr<mac::Menu> root_;
    Rect bounds_;
    std::shared_ptr<Window> window_;
    std::unique_ptr<MenuWindow> submenu_;
    std::weak_ptr<MenuItem> submenuItem_;
    std::weak_ptr<MenuItem> highlighted_;
    bool isSubmenu_ = false;
    bool isOpen_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mac::sim
