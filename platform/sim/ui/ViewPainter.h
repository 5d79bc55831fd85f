#pragma once

#include <cairo.h>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac::sim {

// Paints a view and everything inside it. The cairo context is set up with the view's frame
// at the origin and y downwards.
void paintView(cairo_t* cr, View& view);

// Paints a whole window (frame, title bar, content) into a cairo context whose user space is the
// window's frame in points, origin at the top left, `width` by `height`. This is what the window
// server composites.
void paintWindow(Window& window, cairo_t* cr, double width, double height);
// The radius of the window's rounded corners as paintWindow draws them.
double windowCornerRadius(const Window& window);

}  // namespace mac::sim
