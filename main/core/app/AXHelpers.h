#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace cv {

// How long an application may take to answer a look-up made on the main thread. The event taps
// run there, and while it waits every key and click of the session waits too, so this is far
// below a frame: a slower application counts as not answering, and the caller goes on with what
// it read before or without the answer. Writes from the main thread go out without waiting.
constexpr double mainThreadTimeout = 0.004;

// The element, given `mainThreadTimeout`, for a look-up on the main thread. An element read from
// another's attribute starts with the system's long default, so each one a look-up goes on to
// ask is bounded again.
const mac::AXElement& bounded(const mac::AXElement& element);
std::vector<mac::AXElement> bounded(std::vector<mac::AXElement> elements);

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
