#pragma once

#include <optional>

#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/WindowList.h"

namespace cv {

// Which window is at a point of the screen, for every feature that acts on "the window under the
// pointer" (drag snap, the green button, grab and move, close quits, a pinned window's replayed
// input). It reads the window server's list front to back and takes the first visible window
// that holds the point. This application's own windows that let the mouse through (a pin's
// border, the drag outline, a passing note) never count: a click there reaches the window below,
// and so must every feature that asks.
namespace WindowAtPoint {

// The frontmost on-screen window at `at` (window-server coordinates), desktop elements left out;
// nothing when no window holds the point.
std::optional<mac::WindowInfo> window(mac::Point at);

// The deepest element at `at`, asked of the application that owns `window(at)` through its own
// element with `timeout`. The system-wide element and its default time-out are left alone.
std::optional<mac::AXElement> element(mac::Point at, double timeout);

}  // namespace WindowAtPoint

}  // namespace cv
