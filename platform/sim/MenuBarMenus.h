#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/RunLoop.h"

namespace mac::sim {

class Desktop;
class SimApp;

// The menu bar's menus: the frontmost application's menus laid out along the bar, a click on a
// title opening its menu below it, rows that highlight under the pointer, and a click on an
// enabled row running it. The clock at the right reads the run loop's clock, so it stands still
// in virtual time and in pictures until time passes; on the real clock it turns with the minute.
class MenuBarMenus {
  public:
    explicit MenuBarMenus(Desktop& desktop);
    ~MenuBarMenus();

    // A title on the bar, in window-server coordinates.
    struct Title {
        std::string text;
        Rect frame;
        bool bold = false;
        bool systemMark = false;
    };
    std::vector<Title> titles() const;
    // The menu open, by index into `titles`; nothing when none is.
    std::optional<size_t> openMenu() const { return open_; }
    uint32_t menuWindow() const { return window_; }
    // The clock's text as the bar shows it ("Thu 17 Dec 14:05").
    std::string clockText() const;

    // The bar's picture, `width` × `height` points, for the menu bar window's painter.
    void paintBar(cairo_t* cr, double width, double height) const;

    // Mouse input, in window-server coordinates. A press on the bar opens or closes a menu and is
    // answered true: the drag and release that follow are the menu's (answered true too). A
    // press elsewhere closes the open menu and is answered false, so that it goes on.
    bool pressed(Point at);
    void moved(Point at);
    bool released(Point at);
    bool tracking() const { return tracking_; }
    void close();

  private:
    SimApp* front() const;
    void openAt(size_t index);
    int rowAt(Point at) const;
    void paintMenu(cairo_t* cr, double width, double height) const;
    // On the real clock, the bar is drawn again when the minute turns.
    void scheduleClock() const;

    Desktop& desktop_;
    std::optional<size_t> open_;
    uint32_t window_ = 0;
    int highlighted_ = -1;
    // The press that opened the menu, so that its release does not choose at once.
    bool opening_ = false;
    bool tracking_ = false;
    mutable TimerRef clockTimer_;
    // The key handler given to the HID system holds this weakly: it may outlive the bar.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mac::sim
