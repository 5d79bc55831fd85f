#pragma once

#include <optional>
#include <vector>

#include "main/placement/DragSnap.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace cv {

// Reading and writing other applications' window frames. No call here waits the system's
// default time-out for an application that hangs: reads give up after `readTimeout`, writes
// after `writeTimeout`.
namespace WindowFrames {

constexpr double readTimeout = 0.2;
constexpr double writeTimeout = 1.0;

// Gives the element its own messaging time-out and answers it.
const mac::AXElement& limited(const mac::AXElement& element, double seconds);

// Writes a frame as position, size and position again (a window that could not take its size at
// the old place takes it after the first move). Failures are ignored.
void setFrame(const mac::AXElement& window, const mac::Rect& frame);

// Pulls a window that ended up larger than its target back inside the area, on the side it was
// snapped to, and answers the frame it ended with: the target when it cannot be read.
mac::Rect keepOnScreen(const mac::AXElement& window, DragSnap::Zone zone, const mac::Rect& target,
                       const mac::Rect& area);

// The screen of a window frame: the first whose frame holds its centre, else the main screen,
// else the first one; nothing without screens.
std::optional<mac::ScreenInfo> screenOf(const mac::Rect& frame, const std::vector<mac::ScreenInfo>& screens);
// The usable area of that screen; nothing without screens.
std::optional<mac::Rect> usableArea(const mac::Rect& frame);

// The window an element belongs to: itself when it is a window, else its "AXWindow".
std::optional<mac::AXElement> windowOf(const mac::AXElement& element);

// Brings a window forward and activates its application.
void raise(const mac::AXElement& window);

}  // namespace WindowFrames

}  // namespace cv
