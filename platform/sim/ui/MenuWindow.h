#pragma once

#include <memory>

#include "platform/ui/Geometry.h"

namespace mac {
class Menu;
class Window;
}  // namespace mac

namespace mac::sim {

// The window an open menu shows on screen: its items drawn top to bottom as the platform draws
// menus, at pop-up menu level. The window holds only what it draws; choosing goes through the
// menu itself.
class MenuWindow {
  public:
    // A window for `menu` whose top left corner is at `topLeft` in screen coordinates, moved
    // left or up where it would run past the main screen's usable area.
    static std::shared_ptr<Window> show(Menu& menu, Point topLeft);
    // The size the menu's items take.
    static Size contentSize(const Menu& menu);
};

}  // namespace mac::sim
