#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "main/core/keys/PointerWatcher.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"

namespace mac {
class Window;
}

namespace cv {

class SnapAssist;
class WindowMemory;

// Dragging another application's window by its title bar to a screen edge or corner: while the
// pointer touches one, a translucent outline shows where the window will go; releasing there
// snaps it into that zone a moment later. The zones and their rectangles are shared by every way
// of placing a window. The active tap hands it left presses that nothing else took, the
// listen-only tap the drags and releases. Main thread only.
class DragSnap : public PointerWatcher {
  public:
    // The seven places a window can be put, in a screen's usable area.
    enum class Zone : uint8_t { left, right, top, topLeft, topRight, bottomLeft, bottomRight };
    static constexpr double edge = 3;
    static constexpr double corner = 80;
    // How far down from a window's top a press may lie and still start following it.
    static constexpr double titleBand = 60;
    static constexpr double releaseDelay = 0.05;
    static constexpr double outlineInset = 6;
    static constexpr double fadeIn = 0.12;

    DragSnap(mac::RunLoop& loop, InputEnvironment& env, WindowMemory& memory, SnapAssist& assist);
    ~DragSnap() override;
    DragSnap(const DragSnap&) = delete;
    DragSnap& operator=(const DragSnap&) = delete;

    // A screen's usable area (without the menu bar and the Dock) in window-server coordinates.
    static mac::Rect area(const mac::ScreenInfo& screen);
    // The zone's rectangle in an area: halves and quarters of the area rounded half away from
    // zero, measured back from the far edge for the right and bottom zones.
    static mac::Rect rect(Zone zone, const mac::Rect& area);
    // The zone under a pointer position at the edges and corners of its screen's full frame.
    static std::optional<Zone> zone(mac::Point at);
    static std::optional<Zone> zone(mac::Point at, const mac::Rect& screenFrame);
    // Whether the system's own edge tiling is on: from macOS 15, window management's
    // `macOSTilingKey` when it is a Boolean, else true. Read afresh on every call.
    static bool macOSTilingOn();
    static constexpr std::string_view macOSTilingKey = "EnableTilingByEdgeDrag";
    static std::string_view name(Zone zone);

    void mouseDown(mac::Point at);
    void dragged(mac::Point to);
    void mouseUp(mac::Point at);

    // The pointer road.
    PressDecision pressed(const ButtonPress& press, InputEnvironment& env) override;
    Follows follows() const override { return {.drags = true, .releases = true}; }
    void dragged(mac::Point at, InputEnvironment& env) override;
    void released(mac::Point at, InputEnvironment& env) override;

    // What the tests read.
    bool isActive() const { return active_; }
    bool isMoving() const { return moving_; }
    std::optional<Zone> currentZone() const { return zone_; }
    std::optional<mac::Rect> target() const { return target_; }
    mac::Window* outline() const { return outline_.get(); }
    bool outlineShowing() const;

  private:
    void reset();
    void showOutline(const mac::Rect& target);
    // Whether the fix still acts on the window being dragged.
    bool stillActs(InputEnvironment& env) const { return env.isOnForApp(Fix::dragSnap, owner_); }

    mac::RunLoop& loop_;
    WindowMemory& memory_;
    SnapAssist& assist_;
    InputEnvironment& env_;

    std::optional<mac::AXElement> window_;
    // The bundle identifier of the application that owns it.
    std::optional<std::string> owner_;
    std::optional<mac::Rect> startFrame_;
    bool moving_ = false;
    std::optional<Zone> zone_;
    std::optional<mac::Rect> target_;
    std::shared_ptr<mac::Window> outline_;
    // The screens as they were at the press, so that following a drag asks the system nothing.
    std::vector<mac::ScreenInfo> screens_;
    bool active_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
