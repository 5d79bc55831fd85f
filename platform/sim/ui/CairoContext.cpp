#include "platform/sim/ui/CairoContext.h"

#include <cmath>

#include "platform/AtomicFile.h"
#include "platform/sim/ui/Symbols.h"
#include "platform/sim/ui/TextEngine.h"

namespace mac::sim {

bool writeSurfacePng(cairo_surface_t* surface, const std::string& path) {
    std::string bytes;
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    return cairo_surface_write_to_png_stream(surface, append, &bytes) == CAIRO_STATUS_SUCCESS &&
           writeFileAtomically(path, bytes);
}

CairoContext::CairoContext(cairo_t* cr, bool flipped, Appearance appearance)
    : cr_(cr), flipped_(flipped), appearance_(appearance) {
    state_.flipped = flipped;
    RGBA label = Color::label().resolved(appearance);
    state_.fill = label;
    state_.stroke = label;
    cairo_set_line_width(cr_, 1);
}

void CairoContext::addPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (auto& e : path.elements()) {
        switch (e.op) {
            case Path::Op::move:
                cairo_move_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Path::Op::line:
                cairo_line_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Path::Op::curve:
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Path::Op::close:
                cairo_close_path(cr);
                break;
        }
    }
}

void CairoContext::setSource(cairo_t* cr, RGBA c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

void CairoContext::saveState() {
    cairo_save(cr_);
    state_.flipped = flipped_;
    saved_.push_back(state_);
}

void CairoContext::restoreState() {
    if (saved_.empty())
        return;
    cairo_restore(cr_);
    state_ = saved_.back();
    flipped_ = state_.flipped;
    saved_.pop_back();
}

void CairoContext::translate(double x, double y) {
    cairo_translate(cr_, x, y);
}

void CairoContext::scale(double sx, double sy) {
    cairo_scale(cr_, sx, sy);
}

void CairoContext::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void CairoContext::clip(const Path& path) {
    addPath(cr_, path);
    cairo_clip(cr_);
}

void CairoContext::setFillColor(const Color& c) {
    state_.fill = c.resolved(appearance_);
}

void CairoContext::setStrokeColor(const Color& c) {
    state_.stroke = c.resolved(appearance_);
}

void CairoContext::setLineWidth(double w) {
    cairo_set_line_width(cr_, w);
}

void CairoContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}

void CairoContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}

void CairoContext::setLineDash(std::vector<double> pattern, double phase) {
    cairo_set_dash(cr_, pattern.data(), int(pattern.size()), phase);
}

void CairoContext::setAlpha(double alpha) {
    state_.alpha = alpha;
}

void CairoContext::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

Point CairoContext::convertToDevice(Point p) const {
    double x = p.x, y = p.y;
    cairo_user_to_device(cr_, &x, &y);
    return {x, y};
}

void CairoContext::fillPath(const Path& path) {
    addPath(cr_, path);
    setSource(cr_, state_.fill, state_.alpha);
    cairo_fill(cr_);
}

void CairoContext::strokePath(const Path& path) {
    addPath(cr_, path);
    setSource(cr_, state_.stroke, state_.alpha);
    cairo_stroke(cr_);
}

template <class F>
void CairoContext::upright(const Rect& rect, F body) {
    cairo_save(cr_);
    if (flipped_) {
        cairo_translate(cr_, rect.minX(), rect.minY());
    } else {
        cairo_translate(cr_, rect.minX(), rect.maxY());
        cairo_scale(cr_, 1, -1);
    }
    // Groups pushed inside cover only this rectangle.
    cairo_rectangle(cr_, 0, 0, rect.width(), rect.height());
    cairo_clip(cr_);
    body(Rect{0, 0, rect.width(), rect.height()});
    cairo_restore(cr_);
}

void CairoContext::drawText(const AttributedString& text, const Rect& rect, const TextDrawOptions& options) {
    upright(rect, [&](Rect local) {
        if (state_.alpha < 1) {
            cairo_push_group(cr_);
            TextEngine::draw(cr_, text, local, options, appearance_);
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, state_.alpha);
        } else {
            TextEngine::draw(cr_, text, local, options, appearance_);
        }
    });
}

void CairoContext::drawImage(const Picture& image, const Rect& rect, double alpha,
                             std::optional<Color> tint) {
    if (image.empty() || rect.isEmpty())
        return;
    alpha *= state_.alpha;
    std::optional<RGBA> tintValue;
    if (image.isTemplate())
        tintValue = tint.value_or(Color::label()).resolved(appearance_);
    // Drawn straight in when nothing is applied over it; else through a group.
    bool grouped = tintValue || alpha < 1;
    upright(rect, [&](Rect local) {
        if (grouped)
            cairo_push_group(cr_);
        if (const Bitmap* pixels = image.pixels()) {
            cairo_surface_t* s = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels->data())), CAIRO_FORMAT_ARGB32,
                pixels->width(), pixels->height(), pixels->width() * 4);
            EdgeInsets caps = image.capInsets();
            Size pts = image.size();
            double sx = pixels->width() / std::max(1.0, pts.width),
                   sy = pixels->height() / std::max(1.0, pts.height);
            if (caps == EdgeInsets{}) {
                cairo_save(cr_);
                cairo_scale(cr_, local.width() / pixels->width(), local.height() / pixels->height());
                cairo_set_source_surface(cr_, s, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
                cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
                cairo_paint(cr_);
                cairo_restore(cr_);
            } else {
                // Nine parts: corners keep their size, edges and centre stretch.
                double xs[4] = {0, caps.left, pts.width - caps.right, pts.width};
                double ys[4] = {0, caps.top, pts.height - caps.bottom, pts.height};
                double dx[4] = {0, caps.left, local.width() - caps.right, local.width()};
                double dy[4] = {0, caps.top, local.height() - caps.bottom, local.height()};
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        double sw = xs[i + 1] - xs[i], sh = ys[j + 1] - ys[j];
                        double dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
                        if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                            continue;
                        cairo_save(cr_);
                        cairo_rectangle(cr_, dx[i], dy[j], dw, dh);
                        cairo_clip(cr_);
                        cairo_translate(cr_, dx[i], dy[j]);
                        cairo_scale(cr_, dw / sw / sx, dh / sh / sy);
                        cairo_set_source_surface(cr_, s, -xs[i] * sx, -ys[j] * sy);
                        cairo_paint(cr_);
                        cairo_restore(cr_);
                    }
            }
            cairo_surface_destroy(s);
        } else if (const Picture::DrawHandler* handler = image.handler()) {
            // Drawn at the destination size, with the image's own orientation.
            EdgeInsets caps = image.capInsets();
            CairoContext inner(cr_, image.handlerFlipped(), appearance_);
            cairo_save(cr_);
            if (!image.handlerFlipped()) {
                cairo_translate(cr_, 0, local.height());
                cairo_scale(cr_, 1, -1);
            }
            (void)caps;  // a drawn resizable image is drawn at the stretched size directly
            (*handler)(inner, local);
            cairo_restore(cr_);
        } else if (!image.symbolName().empty()) {
            drawSymbol(cr_, image.symbolName(), local,
                       tintValue.value_or(Color::label().resolved(appearance_)));
        }
        if (!grouped)
            return;
        cairo_pattern_t* group = cairo_pop_group(cr_);
        if (tintValue) {
            setSource(cr_, *tintValue, alpha);
            cairo_mask(cr_, group);
        } else {
            cairo_set_source(cr_, group);
            cairo_paint_with_alpha(cr_, alpha);
        }
        cairo_pattern_destroy(group);
    });
}

}  // namespace mac::sim
