#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/placement/DragSnap.h"
#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace cv {

// Reading and writing other applications' window frames, from the main thread, where the event
// taps run: reads allow an application `readTimeout`, far below a frame, and writes go out
// without waiting (a slow application keeps them in its queue for `writeTimeout` each, and a
// newer frame for a window takes the place of one not sent yet).
namespace WindowFrames {

constexpr double readTimeout = mainThreadTimeout;
constexpr double writeTimeout = 1.0;

// Gives the element its own messaging time-out and answers it.
const mac::AXElement& limited(const mac::AXElement& element, double seconds);

// Sends a frame as position, size and position again (a window that could not take its size at
// the old place takes it after the first move). `done` hears how it went, on the main thread.
void setFrame(const mac::AXElement& window, const mac::Rect& frame,
              std::function<void(mac::AXError)> done = nullptr);

// A snap to a zone: sends the target frame (unless `write` is false), then, once the window's
// application has answered, pulls a window that ended up larger than its target back inside the
// area, on the side it was snapped to. `ended` hears the frame it ended with: the target when it
// cannot be read.
void snap(const mac::AXElement& window, DragSnap::Zone zone, const mac::Rect& target, const mac::Rect& area,
          bool write, std::function<void(const mac::Rect& ended)> ended);

// The screen of a window frame: the first whose frame holds its centre, else the main screen,
// else the first one; nothing without screens.
std::optional<mac::ScreenInfo> screenOf(const mac::Rect& frame, const std::vector<mac::ScreenInfo>& screens);
// The usable area of that screen; nothing without screens.
std::optional<mac::Rect> usableArea(const mac::Rect& frame);

// The window an element belongs to: itself when it is a window, else its "AXWindow" (read with
// `readTimeout`).
std::optional<mac::AXElement> windowOf(const mac::AXElement& element);

// Brings a window forward and activates its application.
void raise(const mac::AXElement& window);

}  // namespace WindowFrames

}  // namespace cv
