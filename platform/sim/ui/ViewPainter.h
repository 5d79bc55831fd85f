#pragma once

#include <cairo.h>

#include <functional>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac::sim {

// Paints a view and everything inside it. The cairo context is set up with the view's frame
// at the origin and y downwards.
void paintView(cairo_t* cr, View& view);

// How far past its bounds, in points, a view's own drawing may reach (its shadow, antialiased
// edges): the box within which paintView draws it, and outside of which it is skipped.
inline constexpr double paintedViewMargin = 4;

// Each view that paintView would draw under `view`, in drawing order, with the matrix from its
// drawing space (the view's frame at the origin, y downwards) to the device and its place among
// its superview's subviews; `matrix` is the one `view` is painted under.
using PaintedViewVisitor = std::function<void(View&, const cairo_matrix_t&, size_t order)>;
void visitPaintedViews(View& view, const cairo_matrix_t& matrix, const PaintedViewVisitor& visit,
                       size_t order = 0);
// Whether paintWindow shows the title-bar buttons in their colours.
bool windowLightsLit(const Window& window);

// Paints a whole window (frame, title bar, content) into a cairo context whose user space is the
// window's frame in points, origin at the top left, `width` by `height`. This is what the window
// server composites.
void paintWindow(Window& window, cairo_t* cr, double width, double height);
// The radius of the window's rounded corners as paintWindow draws them.
double windowCornerRadius(const Window& window);

}  // namespace mac::sim
