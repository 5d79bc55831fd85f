#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/WindowList.h"
#include "platform/sim/BackdropCache.h"

namespace mac::sim {

class Desktop;

// Draws a window's content into its content area, `width` × `height` points, origin top left.
using ContentPainter = std::function<void(cairo_t* cr, double width, double height)>;

// What a new window is made of. Frames are in window-server coordinates.
struct WindowSpec {
    std::string title;
    Rect frame{100, 100, 600, 400};
    int32_t layer = WindowLayer::normal;
    Size minSize{0, 0};
    Size maxSize{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // A standard window has a title bar with the close, minimise and green buttons.
    bool titled = true;
    bool canFullScreen = true;
    // The desktop picture and desktop icons.
    bool desktopElement = false;
    // Shown on every Space (the menu bar, the Dock, panels that join all Spaces).
    bool allSpaces = false;
    double alpha = 1;
    ContentPainter painter;
    // The painter covers the whole frame with opaque colour, but for its corners rounded to
    // this radius (empty: it promises nothing), so what lies below needs no drawing there.
    std::optional<double> opaqueCornerRadius;
    // A titled window's painter starts by filling its whole content area with opaque colour, so
    // the frame's own fill beneath it shows only where the rounded frame covers pixels in part.
    bool painterFillsContent = false;
    // The parts of the window (its own coordinates, origin top left) whose material shows what
    // lies beneath blurred, asked at each frame; empty or unset: nothing is blurred.
    std::function<std::vector<Rect>()> backdrop;
    // The window's pixels as the painter would draw them into the context, when it keeps a
    // picture of them on the context's pixel grid (the caller destroys the picture); no picture
    // when it does not, or unset.
    std::function<BackdropBlur::WindowPicture(cairo_t* cr, double width, double height)> picture;
    // What Accessibility tells of the window: its subrole (empty: "AXStandardWindow" for a
    // titled window, "AXUnknown" otherwise), the document it shows (a file URL), its identifier,
    // and whether it withholds its window number.
    std::string axSubrole;
    // The role Accessibility gives the window (empty: "AXWindow"). A window with another role
    // (the desktop's scroll area, a menu) is not among its application's windows, and its
    // application answers its attributes first.
    std::string axRole;
    std::string document;
    std::string identifier;
    bool hidesWindowNumber = false;
    // Clicks pass through the window to what lies below it.
    bool ignoresMouse = false;
    // A click on the window does not activate its application (a non-activating panel).
    bool nonactivating = false;
    // The window leaves the screen while another application is active.
    bool hidesOnDeactivate = false;
};

// A window as the window server holds it.
struct SimWindow {
    uint32_t number = 0;
    int32_t ownerPid = 0;
    std::string ownerName;
    WindowSpec spec;
    Rect frame;
    bool minimised = false;
    bool fullScreen = false;
    int space = 0;  // 0: every Space
    // Where the window goes back to when it leaves full screen or is zoomed back.
    Rect restoreFrame;
    int restoreSpace = 0;
    bool zoomed = false;
    // Off the screen since its application stopped being the active one; back when it is again.
    bool hiddenInactive = false;
    // Moves on whenever the content changes, so that captures know when to send a frame.
    uint64_t contentVersion = 0;
};

struct Space {
    int id = 0;
    uint32_t displayID = 0;
    uint32_t fullScreenWindow = 0;  // 0 for a desktop Space
};

// The window server: numbered windows in front-to-back order, Spaces and the window list.
class WindowServer {
  public:
    static constexpr double titleBarHeight = 28;

    explicit WindowServer(Desktop& desktop);

    // Opens a window. `number` is one handed out by `reserveNumber`; 0 (or a number in use)
    // takes a fresh one.
    uint32_t open(int32_t ownerPid, const std::string& ownerName, const WindowSpec& spec,
                  uint32_t number = 0);
    // Hands out a window number ahead of the window, for an application that numbers its windows
    // when it makes them.
    uint32_t reserveNumber() { return nextNumber_++; }
    void close(uint32_t number);
    SimWindow* window(uint32_t number);
    const SimWindow* window(uint32_t number) const;
    // Every window, front to back (higher layers first, then the stacking order).
    std::vector<const SimWindow*> ordered() const;
    // A pid's windows, front to back.
    std::vector<uint32_t> windowsOf(int32_t pid) const;

    bool isOnScreen(const SimWindow& w) const;
    // Brings a window to the front of its layer.
    void raise(uint32_t number);
    // Sets the frame; the size is held within the window's minimum and maximum. Answers the frame
    // the window took.
    Rect setFrame(uint32_t number, Rect frame);
    void setMinimised(uint32_t number, bool minimised);
    void setContentPainter(uint32_t number, ContentPainter painter);
    void contentChanged(uint32_t number);
    // Only these areas of the window's content changed (its own points, origin top left): what
    // lies beneath it did not, so a window that blurs it needs no redraw beyond them.
    void contentChanged(uint32_t number, const std::vector<Rect>& areas);
    void setTitle(uint32_t number, const std::string& title);
    // Told whenever the server moves or resizes a window, whoever asked for it.
    using FrameObserver = std::function<void(uint32_t number, Rect frame)>;
    uint64_t addFrameObserver(FrameObserver observer);
    void removeFrameObserver(uint64_t token);
    // Told, in window-server coordinates, of every area whose picture may have changed: a window
    // opened, closed, moved, raised, minimised or redrawn, a Space switched (the whole desktop).
    // A screen shows what changed by redrawing only these areas.
    using DamageObserver = std::function<void(const Rect& area)>;
    uint64_t addDamageObserver(DamageObserver observer);
    // Reports an area whose picture changed outside any window (an outline drawn over them).
    void damageArea(const Rect& area) { damage(area); }
    void removeDamageObserver(uint64_t token);

    // Spaces. Each screen starts with one desktop Space; full-screen windows get their own.
    int addSpace(uint32_t displayID);
    void removeSpacesOf(uint32_t displayID);
    const std::vector<Space>& spaces() const { return spaces_; }
    int currentSpace(uint32_t displayID) const;
    void switchToSpace(int space);
    void moveToSpace(uint32_t number, int space);
    void setFullScreen(uint32_t number, bool fullScreen);
    // Toggles between the window's frame and its screen's visible frame, within its maximum.
    void zoom(uint32_t number);

    // Resizing by the window's edges, as the pointer does: the edges a press at a point grabs (a
    // bit each: `ResizeEdge`), none away from the edges or for a window of fixed size; and the
    // frame after the pointer travelled (dx, dy) from the press, the other edges staying put.
    enum ResizeEdge : int { leftEdge = 1, rightEdge = 2, topEdge = 4, bottomEdge = 8 };
    static constexpr double resizeBand = 3;
    int resizeEdgesAt(const SimWindow& w, Point p) const;
    Rect resizeFromEdges(uint32_t number, const Rect& start, int edges, double dx, double dy);

    // The screen that holds most of a rectangle, or the primary screen.
    uint32_t displayFor(const Rect& r) const;
    // The frontmost on-screen window containing a point.
    uint32_t windowAt(Point p) const;

    std::vector<WindowInfo> list(uint32_t options, uint32_t relativeTo) const;

    // The blurred backdrops of the windows whose material blurs what lies beneath them, kept
    // from frame to frame and told of every area reported changed.
    BackdropCache& backdropCache() { return backdropCache_; }

  private:
    void frameChanged(const SimWindow& w);
    // `from`: the window whose pixels changed, 0 when not one window's; `ownContent`: only that
    // window's own content changed, not where it lies.
    void damage(const Rect& area, uint32_t from = 0, bool ownContent = false);
    void damageEverything();

    Desktop& desktop_;
    std::map<uint64_t, FrameObserver> frameObservers_;
    std::map<uint64_t, DamageObserver> damageObservers_;
    uint64_t nextObserver_ = 1;
    std::map<uint32_t, SimWindow> windows_;
    std::vector<uint32_t> stack_;  // front to back, all layers
    std::vector<Space> spaces_;
    std::map<uint32_t, int> currentSpaces_;  // per display
    uint32_t nextNumber_ = 1;
    int nextSpace_ = 1;
    BackdropCache backdropCache_;
};

}  // namespace mac::sim
