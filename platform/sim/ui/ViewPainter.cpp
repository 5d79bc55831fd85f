/*
 * Draws a window and its view tree with cairo. The window is laid out first, then its background,
 * content view, title bar and outline are painted, each over the one before. Views are painted by
 * recursion, and each starts with its origin at its top left corner and y growing downward, turned
 * over only for views that count y upward. A second walk takes the same coordinate steps on a bare
 * matrix and reports each view without drawing, so a change to the steps in one must be made in
 * the other.
 */
#include "platform/sim/ui/ViewPainter.h"

#include <cmath>

#include "platform/sim/Desktop.h"
#include "platform/sim/ui/CairoContext.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/sim/ui/TextEngine.h"

namespace mac::sim {

namespace {

void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    CairoContext::addPath(cr, Path::roundedRect({x, y, w, h}, r, r));
}

void setSource(cairo_t* cr, RGBA c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// The title-bar buttons show their colours on the key window and under the pointer.
bool viewPainterLightsLit(const Window& window) {
    if (window.isKeyWindow())
        return true;
    if (!Desktop::exists())
        return false;
    Desktop& desktop = Desktop::shared();
    const uint32_t hover = desktop.hid().lightsHoverWindow();
    // Zero means that no window's buttons are hovered, so it must not be compared as a window
    // number.
    return hover != 0 && hover == desktop.hostWindows().serverNumber(window);
}

// Whether a view's box, `width` × `height` at the user-space origin and widened by the margin its
// drawing may pass its bounds by, meets the clip.
bool paintedBoxMeetsClip(cairo_t* cr, double width, double height) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    const double m = paintedViewMargin;
    // The clip extents come in the current user space, so the caller must have set up the view's
    // box first. The last two comparisons reject an empty clip, which could otherwise pass thanks
    // to the margin.
    return x1 > -m && y1 > -m && x0 < width + m && y0 < height + m && x1 > x0 && y1 > y0;
}

}  // namespace

bool windowLightsLit(const Window& window) {
    return viewPainterLightsLit(window);
}

void visitPaintedViews(View& view, const cairo_matrix_t& matrix, const PaintedViewVisitor& visit,
                       size_t order) {
    // Leaves out the same hidden and fully transparent subtrees as paintView, but makes no clip
    // test, so views outside the drawn area are visited too.
    if (view.isHidden() || view.alphaValue() <= 0)
        return;
    const double w = view.frame().width(), h = view.frame().height();
    const Layer* layer = view.layer();
    // The same steps as paintView takes, on a matrix alone.
    cairo_matrix_t m = matrix;
    if (layer && !layer->transform.isIdentity()) {
        const AffineTransform& t = layer->transform;
        // Moving the origin to the middle and back makes the layer's transform act around the
        // view's centre.
        cairo_matrix_translate(&m, w / 2, h / 2);
        cairo_matrix_t own;
        // At this point y still grows downward. For a view that counts y upward the vertical shift
        // is negated, so a ty of 5 moves it up by 5.
        cairo_matrix_init(&own, t.a, t.b, t.c, t.d, t.tx, view.isFlipped() ? t.ty : -t.ty);
        // Applies the layer's transform first and the outer matrix after it, as cairo_transform
        // does in paintView.
        cairo_matrix_multiply(&m, &own, &m);
        cairo_matrix_translate(&m, -w / 2, -h / 2);
    }
    // The visitor gets the matrix before the flip and the bounds offset, so it maps a box from (0,
    // 0) to (w, h) with the origin at the top left. The order is the view's index among its
    // siblings.
    visit(view, m, order);
    const bool flipped = view.isFlipped();
    if (!flipped) {
        cairo_matrix_translate(&m, 0, h);
        cairo_matrix_scale(&m, 1, -1);
    }
    const Rect bounds = view.bounds();
    cairo_matrix_translate(&m, -bounds.minX(), -bounds.minY());
    for (size_t i = 0; i < view.subviews().size(); ++i) {
        View& child = *view.subviews()[i];
        const Rect& f = child.frame();
        cairo_matrix_t c = m;
        if (flipped) {
            cairo_matrix_translate(&c, f.minX(), f.minY());
        } else {
            // In a parent that counts y upward a child's top edge is its maxY, and the second flip
            // gives the child a downward y again. In a parent 100 high, a child at y 10 with
            // height 20 has its top at 30, which is 70 from the parent's top.
            cairo_matrix_translate(&c, f.minX(), f.maxY());
            cairo_matrix_scale(&c, 1, -1);
        }
        visitPaintedViews(child, c, visit, i);
    }
}

void paintView(cairo_t* cr, View& view) {
    if (view.isHidden() || view.alphaValue() <= 0)
        return;
    double w = view.frame().width(), h = view.frame().height();
    const Layer* layer = view.layer();
    // A view without subviews that lies wholly outside the area being drawn draws nothing: it is
    // left before any state is saved, as most views of a window drawn in pieces are.
    if (view.subviews().empty() && (!layer || layer->transform.isIdentity()) &&
        !paintedBoxMeetsClip(cr, w, h))
        return;
    Appearance appearance = view.effectiveAppearance();
    DrawingAppearance scope(appearance);

    cairo_save(cr);
    // A translucent view is drawn whole, subviews included, into a group that is blended once at
    // the end. Applying the alpha to each part would let overlapping parts show through one
    // another.
    bool grouped = view.alphaValue() < 1;
    if (grouped)
        cairo_push_group(cr);
    if (layer && !layer->transform.isIdentity()) {
        const AffineTransform& t = layer->transform;
        cairo_translate(cr, w / 2, h / 2);
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, view.isFlipped() ? t.ty : -t.ty);
        cairo_transform(cr, &m);
        cairo_translate(cr, -w / 2, -h / 2);
    }
    // A view's own drawing (shadow, background, contents, shapes, border) is skipped when it lies
    // wholly outside the area being drawn; its subviews are still visited, as they may lie
    // outside it.
    const bool drawsOwn = paintedBoxMeetsClip(cr, w, h);
    if (drawsOwn && layer && layer->shadowOpacity > 0 && layer->shadowColor) {
        RGBA s = *layer->shadowColor;
        // The shadow is a plain shape set 2 units lower, at half the asked strength: an opacity of
        // 0.4 on an opaque colour gives 0.2. The background is painted over it next.
        s.a *= layer->shadowOpacity * 0.5;
        setSource(cr, s);
        roundedRectPath(cr, 0, 2, w, h, layer->cornerRadius);
        cairo_fill(cr);
    }
    if (drawsOwn && layer && layer->backgroundColor) {
        setSource(cr, *layer->backgroundColor);
        roundedRectPath(cr, 0, 0, w, h, layer->cornerRadius);
        cairo_fill(cr);
    }

    // This inner state holds the clip, the flip and the bounds offset. Restoring it after the
    // subviews lets the border be drawn in box coordinates and free of the view's own clip.
    cairo_save(cr);
    // The rounded clip takes precedence over the plain one. The shadow is already painted by now,
    // so neither cuts it off.
    if (layer && layer->masksToBounds) {
        roundedRectPath(cr, 0, 0, w, h, layer->cornerRadius);
        cairo_clip(cr);
    } else if (view.clipsToBounds()) {
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
    }
    bool flipped = view.isFlipped();
    if (!flipped) {
        cairo_translate(cr, 0, h);
        cairo_scale(cr, 1, -1);
    }
    Rect bounds = view.bounds();
    cairo_translate(cr, -bounds.minX(), -bounds.minY());
    if (drawsOwn) {
        CairoContext context(cr, flipped, appearance);
        // Keeps state changes made by the view's drawing from reaching the shapes and subviews
        // that follow.
        context.saveState();
        view.draw(context, bounds);
        context.restoreState();
    }
    // Shapes use the view's own coordinates and lie over its contents but under its subviews.
    if (drawsOwn && layer)
        for (auto& shape : layer->sublayers) {
            if (!shape || shape->hidden)
                continue;
            CairoContext::addPath(cr, shape->path);
            if (shape->fillColor) {
                setSource(cr, *shape->fillColor);
                // The path is preserved so that the stroke can reuse it; cairo_new_path then drops
                // it before the next shape adds its own.
                cairo_fill_preserve(cr);
            }
            if (shape->strokeColor) {
                setSource(cr, *shape->strokeColor);
                cairo_set_line_width(cr, shape->lineWidth);
                cairo_set_dash(cr, shape->lineDashPattern.data(), int(shape->lineDashPattern.size()), 0);
                cairo_stroke_preserve(cr);
                // Back to solid lines, since the subviews painted below would otherwise inherit
                // the dashes.
                cairo_set_dash(cr, nullptr, 0, 0);
            }
            cairo_new_path(cr);
        }
    for (auto& child : view.subviews()) {
        const Rect& f = child->frame();
        cairo_save(cr);
        if (flipped) {
            cairo_translate(cr, f.minX(), f.minY());
        } else {
            cairo_translate(cr, f.minX(), f.maxY());
            cairo_scale(cr, 1, -1);
        }
        paintView(cr, *child);
        cairo_restore(cr);
    }
    cairo_restore(cr);

    if (drawsOwn && layer && layer->borderWidth > 0 && layer->borderColor) {
        setSource(cr, *layer->borderColor);
        // A stroke is centred on its path, so moving the path in by half the width keeps the
        // border inside the box: a width of 4 gives an inset of 2 and covers 0 to 4. The radius
        // shrinks by the same amount.
        double inset = layer->borderWidth / 2;
        roundedRectPath(cr, inset, inset, w - 2 * inset, h - 2 * inset,
                        std::max(0.0, layer->cornerRadius - inset));
        cairo_set_line_width(cr, layer->borderWidth);
        cairo_stroke(cr);
    }
    if (grouped) {
        // The group has to be popped before the outer state is restored, because it was pushed
        // inside that state.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alphaValue());
    }
    cairo_restore(cr);
}

double windowCornerRadius(const Window& window) {
    return window.hasStyle(StyleMask::titled) ? 10 : 0;
}

void paintWindow(Window& window, cairo_t* cr, double width, double height) {
    // Must come first, as painting reads the frames that layout sets.
    window.layoutIfNeeded();
    Appearance appearance = window.effectiveAppearance();
    DrawingAppearance scope(appearance);
    bool titled = window.hasStyle(StyleMask::titled);
    double radius = windowCornerRadius(window);

    cairo_save(cr);
    // The rounded clip holds for the background, the content and the title bar alike.
    if (radius > 0) {
        roundedRectPath(cr, 0, 0, width, height, radius);
        cairo_clip(cr);
    }
    RGBA background = window.backgroundColor().resolved(appearance);
    // An opaque window must not let anything show through, so a translucent background colour is
    // made solid.
    if (window.isOpaque() && background.a < 1)
        background.a = 1;
    if (background.a > 0) {
        setSource(cr, background);
        cairo_paint(cr);
    }
    Rect content = window.contentRectForFrame({0, 0, width, height});
    if (View* contentView = window.contentView()) {
        cairo_save(cr);
        // The content sits at the bottom of the window: with a height of 400 and content 370 high,
        // it starts 30 down.
        cairo_translate(cr, 0, height - content.height());
        paintView(cr, *contentView);
        cairo_restore(cr);
    }
    // Painted after the content, so the bar, title and buttons lie over a content view that
    // reaches up beneath them.
    if (titled) {
        if (!window.titlebarAppearsTransparent()) {
            RGBA bar =
                appearance == Appearance::darkAqua ? RGBA{0.22, 0.22, 0.22, 1} : RGBA{0.91, 0.91, 0.91, 1};
            setSource(cr, bar);
            cairo_rectangle(cr, 0, 0, width, Window::titleBarHeight);
            cairo_fill(cr);
            setSource(cr, Color::separator().resolved(appearance));
            cairo_rectangle(cr, 0, Window::titleBarHeight - 1, width, 1);
            cairo_fill(cr);
        }
        if (!window.titleHidden() && !window.title().empty()) {
            AttributedString title(window.title(), {Font::system(13, FontWeight::semibold), Color::label(),
                                                    ParagraphStyle{TextAlignment::center}});
            // Equal margins of 70 keep the title centred and clear of the buttons, the last of
            // which ends at 60. A window 400 wide leaves 260 for the text, and one narrower than
            // 140 leaves none.
            TextEngine::draw(cr, title, {70, 6, std::max(0.0, width - 140), 18},
                             {LineBreakMode::byTruncatingTail, 1, false}, appearance);
        }
        // The close, minimise and zoom buttons.
        const RGBA colours[3] = {{1, 0.373, 0.341, 1}, {0.996, 0.737, 0.18, 1}, {0.157, 0.784, 0.251, 1}};
        const RGBA unlit =
            appearance == Appearance::darkAqua ? RGBA{0.36, 0.36, 0.37, 1} : RGBA{0.82, 0.82, 0.82, 1};
        const bool lit = viewPainterLightsLit(window);
        const WindowButton buttons[3] = {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom};
        const uint64_t offeredBy[3] = {StyleMask::closable, StyleMask::miniaturizable, StyleMask::resizable};
        const RGBA disabled = appearance == Appearance::darkAqua ? RGBA{1, 1, 1, 0.18} : RGBA{0, 0, 0, 0.14};
        for (int i = 0; i < 3; ++i) {
            // A hidden button leaves a gap: the position depends on the index alone, with centres
            // at 14, 34 and 54.
            if (window.isButtonHidden(buttons[i]))
                continue;
            // A button the style lacks is drawn grey, as a disabled button: never in its live
            // colour; the others are lit on the active window or under the pointer.
            setSource(cr, !window.hasStyle(offeredBy[i]) ? disabled : lit ? colours[i] : unlit);
            cairo_arc(cr, 14 + 20 * i, 14, 6, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
    if (radius > 0) {
        // Drawn after the clip is lifted, with the path half a unit in, so the line of width 1
        // runs from 0 to 1 along the edge and is not cut by the window's own clip.
        roundedRectPath(cr, 0.5, 0.5, width - 1, height - 1, radius);
        setSource(cr, appearance == Appearance::darkAqua ? RGBA{1, 1, 1, 0.15} : RGBA{0, 0, 0, 0.15});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

}  // namespace mac::sim
