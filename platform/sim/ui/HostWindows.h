#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/Events.h"
#include "platform/Geometry.h"
#include "platform/sim/SimApp.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace mac::sim {

class Desktop;
class MenuWindow;
class ToolkitAccessibility;
struct WindowSpec;

// This process's own windows in the simulated window server. Every toolkit window that is
// ordered in becomes a server window owned by this process, numbered by the server, drawn by the
// toolkit, and kept in step with the toolkit window's frame, level, alpha and title; ordered out
// it leaves the server. Input that the server delivers to this process reaches the toolkit
// windows, open menus show as pop-up menu windows, Accessibility reads the toolkit's views, and
// the text clipboard is the general pasteboard. One per desktop.
class HostWindows {
  public:
    explicit HostWindows(Desktop& desktop);
    ~HostWindows();
    HostWindows(const HostWindows&) = delete;
    HostWindows& operator=(const HostWindows&) = delete;

    // The server number of a toolkit window on screen; 0 when it is not shown.
    uint32_t serverNumber(const Window& window) const;
    // The toolkit window behind a server window of this process.
    Window* window(uint32_t number) const;

    // Conversions between screen coordinates (bottom left of the primary screen, y up) and the
    // window server's (top left of the primary screen, y down).
    Rect toServer(const Rect& screen) const;
    Rect toScreen(const Rect& server) const;

  private:
    struct Entry {
        std::weak_ptr<Window> window;
        Window* raw = nullptr;
        // The parts that blur what lies beneath, as the screen was last told of them.
        std::vector<Rect> backdrop;
    };

    void orderedIn(Window& window);
    void orderedOut(Window& window);
    void changed(Window& window);
    // Something in the window may look different: once the event or change at hand is done, the
    // screen hears which areas of it changed.
    void contentMayHaveChanged(uint32_t number);
    void reportContentChanges();
    void serverMoved(uint32_t number, Rect frame);
    // Whether a modal window runs that is not `window` and keeps the mouse from it.
    bool blockedByModal(const Window& window) const;
    void mouse(uint32_t number, Point local, const Event& event);
    // A press on a titled window's title bar: its buttons act, the bar drags the window. Answers
    // whether the event was the title bar's.
    bool titleBar(Window& window, uint32_t number, Point local, MouseEventType type);
    void scroll(uint32_t number, Point local, const Event& event);
    void key(const Event& event);
    void trackMenu(const Event& event);
    void pressElsewhere(const Event& event);
    // The menu bar as this process's main menu makes it.
    std::vector<Menu> menuBar() const;
    void menuOpened(mac::Menu& menu, bool open, View* view, Point location);
    WindowSpec specFor(Window& window) const;
    double primaryHeight() const;

    struct TitlePress {
        uint32_t number = 0;
        std::optional<WindowButton> button;  // none: a drag of the bar
        Point start;                         // where the press began, server coordinates
        Point startOrigin;                   // the window's server origin then
    };

    Desktop& desktop_;
    std::optional<TitlePress> titlePress_;
    std::map<uint32_t, Entry> windows_;  // by server number
    std::set<uint32_t> contentPending_;
    bool syncing_ = false;
    uint64_t frameToken_ = 0;
    std::unique_ptr<MenuWindow> menu_;
    std::unique_ptr<ToolkitAccessibility> accessibility_;
    std::function<std::string()> oldReader_;
    std::function<void(const std::string&)> oldWriter_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mac::sim
