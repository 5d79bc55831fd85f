#pragma once

#include <optional>
#include <string_view>

#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace cv {

// Reads one Accessibility attribute; any error (unsupported, no value, no answer in time) gives
// nothing. No messaging time-out is set here: the caller sets one on the element when it needs
// one.
std::optional<mac::AXValue> attribute(const mac::AXElement& element, std::string_view name);

// A window's frame in window-server coordinates from its "AXPosition" and "AXSize"; nothing when
// either read fails (a menu or an application element has no frame, not a zero one).
std::optional<mac::Rect> axFrame(const mac::AXElement& element);

// Whether the minimum x, minimum y, width and height of two rectangles each differ by at most
// `tolerance`, inclusive.
bool near(const mac::Rect& a, const mac::Rect& b, double tolerance = 40);

}  // namespace cv
