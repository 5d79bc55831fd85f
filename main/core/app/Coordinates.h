#pragma once

#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace cv {

// The two screen coordinate spaces: window-server coordinates (origin at the top left of the
// primary screen, y down) and screen coordinates (origin at its bottom left, y up). The primary
// screen's height links them.
namespace Coordinates {

double primaryHeight(const std::vector<mac::ScreenInfo>& screens);
double primaryHeight();
// The same point or rectangle in the other space; each conversion is its own inverse.
mac::Point flip(mac::Point p, double primaryHeight);
mac::Point flip(mac::Point p);
mac::Rect flip(const mac::Rect& r, double primaryHeight);
mac::Rect flip(const mac::Rect& r);
// The first screen containing a window-server point (its left and top edges belong to it, its
// right and bottom edges do not); nothing when none does.
const mac::ScreenInfo* screen(const std::vector<mac::ScreenInfo>& screens, mac::Point windowServerPoint);
std::optional<mac::ScreenInfo> screen(mac::Point windowServerPoint);

}  // namespace Coordinates

}  // namespace cv
