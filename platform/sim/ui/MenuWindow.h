#pragma once

#include <memory>

#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace mac::sim {

// An open menu as the user sees it: a borderless window at the pop-up menu level with one row
// per item. Clicking an enabled row chooses its item; each row is an Accessibility menu item.
class MenuWindow {
  public:
    // Opens the window with its top left corner at `topLeft` (screen coordinates), kept on the
    // screen area `bounds`.
    MenuWindow(mac::Menu& menu, Point topLeft, const Rect& bounds);
    ~MenuWindow();

    mac::Menu* menu() const { return menu_.lock().get(); }
    Window& window() { return *window_; }
    void close();

    static constexpr double rowHeight = 22;
    static constexpr double separatorHeight = 11;

  private:
    std::weak_ptr<mac::Menu> menu_;
    std::shared_ptr<Window> window_;
};

}  // namespace mac::sim
