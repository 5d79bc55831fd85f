#pragma once

#include <cairo.h>

#include <optional>
#include <string>

#include "platform/Image.h"
#include "platform/sim/WindowServer.h"

namespace mac::sim {

class Desktop;
class MovingWindowPictures;

// Draws the simulated desktop the way a person would see it: desktop pictures, windows with
// title bars and buttons, the Dock and the menu bar.
namespace DesktopRenderer {

// One window at (0, 0) in its own points: frame, title bar, buttons and content. The close,
// minimise and green buttons show their colours when `lit` (the active window, or the pointer
// over them) and are grey otherwise.
void drawWindow(cairo_t* cr, const SimWindow& window, bool lit);
// Whether a window's title-bar buttons show their colours on `desktop` now.
bool lightsLit(Desktop& desktop, const SimWindow& window);
// One window on its own, scaled to `width` × `height` pixels, its buttons as the current desktop
// shows them; a minimised window is blank.
Image renderWindow(const SimWindow& window, int width, int height);
// The bounding box of the screens, window-server coordinates.
Rect desktopBounds(Desktop& desktop);
// Every window on screen, back to front, in window-server coordinates; only the windows that
// reach into the context's clip area are drawn. With `background` (0xRRGGBB), what no window
// covers is filled with it first; without, it is left as it was. With `moving`, the pictures of
// windows that move are kept there from call to call and drawn from (the same pixels).
void drawDesktop(cairo_t* cr, Desktop& desktop, std::optional<uint32_t> background = std::nullopt,
                 MovingWindowPictures* moving = nullptr);
// The mouse pointer with its tip at `at`, and the area it covers.
void drawPointer(cairo_t* cr, Point at);
Rect pointerArea(Point at);
// Every screen, at `scale` pixels per point, in the bounding box of the screens.
cairo_surface_t* renderDesktop(Desktop& desktop, double scale = 1);
// The same as a PNG file; false when it cannot be written.
bool writePng(Desktop& desktop, const std::string& path, double scale = 1);
Image imageFrom(cairo_surface_t* surface);

// Painters of the system's own windows.
ContentPainter wallpaperPainter(int seed);
ContentPainter menuBarPainter(Desktop& desktop);
ContentPainter dockPainter(Desktop& desktop);

}  // namespace DesktopRenderer

}  // namespace mac::sim
