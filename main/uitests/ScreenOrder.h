#pragma once

#include <cstddef>
#include <optional>

#include "platform/Geometry.h"

namespace cv {

// How the scripted tests find a window's screen: the screens read afresh each time, a point in
// screen coordinates (y up) tested as the system tests a pointer in an unflipped rectangle.
namespace ScreenOrder {

// The smallest rectangle with whole-number edges that holds `r`.
mac::Rect integral(const mac::Rect& r);
// Whether a point in screen coordinates lies in an unflipped rectangle: its left and top edges
// belong to it, its right and bottom edges do not.
bool mouseIn(mac::Point p, const mac::Rect& r);
// The index, in the screens sorted left to right, of the first screen holding the point.
std::optional<size_t> indexOf(mac::Point screenPoint);
// The usable area, in window-server coordinates, of the screen holding the centre of a
// window-server frame (the first screen when none does).
mac::Rect usableArea(const mac::Rect& frame);

}  // namespace ScreenOrder

}  // namespace cv
