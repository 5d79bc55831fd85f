#pragma once

#include <string>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"

namespace mac {

class View;
class Window;

// Pictures of views and windows, drawn off screen. A view is laid out at `size` (it keeps that
// frame size afterwards), its background filled with the window background colour of its
// appearance, at `scale` pixels per point.
Bitmap renderView(View& view, Size size, double scale = 2);
// The same with nothing under the view: what it leaves undrawn stays clear, as in a picture made
// for the Dock.
Bitmap renderViewClear(View& view, Size size, double scale = 2);
// The whole window, title bar included, at `scale` pixels per point.
Bitmap renderWindow(Window& window, double scale = 2);

// The same written as PNG files. False when the picture is empty or the file cannot be written
// (a missing folder, say); nothing is left behind then.
bool writeViewPNG(View& view, Size size, const std::string& path, double scale = 2);
bool writeWindowPNG(Window& window, const std::string& path, double scale = 2);

}  // namespace mac
