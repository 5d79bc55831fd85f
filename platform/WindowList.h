#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace mac {

// Options of a window-list request; they combine as the window server's option bits do.
namespace WindowListOption {
constexpr uint32_t all = 0;
constexpr uint32_t onScreenOnly = 1;
// On-screen windows in front of the relative window, or behind it.
constexpr uint32_t onScreenAboveWindow = 2;
constexpr uint32_t onScreenBelowWindow = 4;
// Adds the relative window itself; on its own, the list holds only that window.
constexpr uint32_t includingWindow = 8;
// Leaves out the desktop picture and desktop icon windows.
constexpr uint32_t excludeDesktopElements = 16;
}  // namespace WindowListOption

// Window levels the application compares with.
namespace WindowLayer {
constexpr int32_t desktop = -2147483623;
constexpr int32_t desktopIcon = -2147483603;
constexpr int32_t normal = 0;
constexpr int32_t floating = 3;
constexpr int32_t dock = 20;
constexpr int32_t mainMenu = 24;
constexpr int32_t statusBar = 25;
constexpr int32_t popUpMenu = 101;
}  // namespace WindowLayer

// One entry of the window server's window list.
struct WindowInfo {
    uint32_t number = 0;
    int32_t ownerPid = 0;
    std::string ownerName;
    int32_t layer = 0;
    // In window-server coordinates: origin at the top-left corner of the primary screen, y down.
    Rect bounds;
    double alpha = 1;
    // The window's title; absent for windows without one, and for other processes' windows while
    // this process is not allowed to record the screen.
    std::optional<std::string> name;
    bool isOnScreen = false;
};

// The window server's window list, front to back. `relativeTo` names the window that the
// above, below and including options refer to (0 for none). A failed request gives an empty list.
std::vector<WindowInfo> copyWindowList(uint32_t options, uint32_t relativeTo = 0);

}  // namespace mac
