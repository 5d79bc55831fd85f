#pragma once

#include <cairo.h>

#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/sim/BackdropBlur.h"
#include "platform/ui/Window.h"

namespace mac::sim {

// The screen draws this process's own windows from a picture of each, kept at the screen's scale
// and drawn again only where the window's views changed (the same picture `renderWindow` keeps).

// Paints the window as `paintWindow` does, from its kept picture when the context maps the
// window's points to whole device pixels at one scale: the picture is brought up to date first,
// then laid down as it is. Otherwise, and while the window shows a blinking insertion point, the
// window is painted straight.
void paintKeptWindow(Window& window, cairo_t* cr, double width, double height);
// The kept picture `paintKeptWindow` would lay down, brought up to date, and where it lies in the
// context's device space; no picture where the window would be painted straight. The caller
// destroys the picture.
BackdropBlur::WindowPicture keptWindowPicture(Window& window, cairo_t* cr, double width, double height);

// Brings the kept picture the screen last drew the window from up to date and answers the areas
// (the window's points, origin at its top left) that changed; nothing when the screen did not
// draw it from its kept picture or all of it changed.
std::optional<std::vector<Rect>> keptWindowChanges(Window& window);

}  // namespace mac::sim
