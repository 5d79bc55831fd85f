#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace mac {

// The mouse pointer's shapes the application sets.
enum class CursorShape {
    arrow,
    iBeam,
    pointingHand,
    openHand,
    closedHand,
    resizeLeftRight,
    resizeUpDown,
    frameResizeTopLeft,
    frameResizeTopRight,
    frameResizeBottomLeft,
    frameResizeBottomRight,
};

class Cursor {
  public:
    // Where the pointer is, in window-server coordinates.
    static Point location();
    // Moves the pointer to a point in window-server coordinates without making a mouse event.
    static void warp(Point point);
    // Makes `shape` the current cursor. While another application is active the shape shows
    // only when this process's connection may set the cursor in the background.
    static void set(CursorShape shape);
    // The shape the screen shows now.
    static CursorShape shown();
};

// The window server connection's private calls, looked up at run time. Either may be missing.
namespace WindowServerConnection {
// Sets a Boolean property of this process's main connection (as owner and target). Nothing when
// the calls are missing; otherwise the call's error code, 0 on success.
std::optional<int32_t> setProperty(const std::string& key, bool value);
}  // namespace WindowServerConnection

}  // namespace mac
