/*
 * Draws paths, text and pictures through cairo and writes cairo surfaces to PNG files. Fill and
 * stroke colours and alpha are kept in state_ and applied at each drawing call, while the
 * transform, clip and line settings live in cairo; saveState() and restoreState() keep the two in
 * step. Text and pictures go through upright(), which gives them a space with its origin at the
 * top left and y downwards, whichever way the context runs. PNG files are encoded in memory first,
 * with cairo's writer as the fallback.
 */
#include "platform/sim/ui/CairoContext.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <optional>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/sim/ui/ScaledCopies.h"
#include "platform/sim/ui/Symbols.h"
#include "platform/sim/ui/TextEngine.h"

namespace mac::sim {

namespace {

void appendSurfacePngBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// There is nothing to flush in memory, but with a null function libpng would use its own, which
// treats the target as a C file.
void flushSurfacePngBytes(png_structp) {}

// The PNG bytes of an image surface, written at zlib's fastest level without row filters: about
// three times as fast as cairo's own writer (most of the time of the tests and runs that picture
// every window) for files about an eighth larger. The pixels are the ones cairo writes: colour
// taken out of premultiplication as cairo does it, and RGB when nothing is see-through. Nothing
// for a surface of another format.
std::optional<std::string> quickSurfacePng(cairo_surface_t* surface) {
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return std::nullopt;
    // Finishes any pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data || width <= 0 || height <= 0)
        return std::nullopt;
    // Rows are found by stride, in bytes, which may be more than width * 4.
    auto rowOf = [&](int y) { return reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride)); };
    // The top byte of an RGB24 pixel is undefined, so that format counts as opaque unread. The
    // scan of ARGB32 stops at the first pixel that is not opaque.
    bool opaque = true;
    if (format == CAIRO_FORMAT_ARGB32)
        for (int y = 0; y < height && opaque; ++y)
            for (int x = 0; x < width && opaque; ++x)
                opaque = (rowOf(y)[x] >> 24) == 0xff;
    const size_t channels = opaque ? 3 : 4;

    // Both buffers exist before setjmp, so a jump out of libpng does not skip their destructors.
    std::string bytes;
    std::vector<png_byte> row(size_t(width) * channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    // libpng reports errors by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &bytes, appendSurfacePngBytes, flushSurfacePngBytes);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* pixels = rowOf(y);
        png_byte* out = row.data();
        for (int x = 0; x < width; ++x, out += channels) {
            const uint32_t p = pixels[x];
            const uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (opaque) {
                out[0] = png_byte(r), out[1] = png_byte(g), out[2] = png_byte(b);
                continue;
            }
            const uint32_t a = p >> 24;
            // Dividing by a zero alpha must be avoided; such a pixel is written as all zeros.
            if (a == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            // Adding a / 2 rounds to nearest: red 64 at alpha 128 becomes (64 * 255 + 64) / 128 =
            // 128.
            out[0] = png_byte((r * 255 + a / 2) / a);
            out[1] = png_byte((g * 255 + a / 2) / a);
            out[2] = png_byte((b * 255 + a / 2) / a);
            out[3] = png_byte(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

bool writeSurfacePng(cairo_surface_t* surface, const std::string& path) {
    std::optional<std::string> bytes = quickSurfacePng(surface);
    if (!bytes) {
        bytes.emplace();
        auto append = [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        };
        if (cairo_surface_write_to_png_stream(surface, append, &*bytes) != CAIRO_STATUS_SUCCESS)
            return false;
    }
    // The file is touched only once the encoding has succeeded, so a failed one leaves whatever is
    // at the path.
    return writeFileAtomically(path, *bytes);
}

// Takes no reference to cr, so the caller has to keep it alive while this context is used.
CairoContext::CairoContext(cairo_t* cr, bool flipped, Appearance appearance)
    : cr_(cr), flipped_(flipped), appearance_(appearance) {
    state_.flipped = flipped;
    RGBA label = Color::label().resolved(appearance);
    state_.fill = label;
    state_.stroke = label;
    // Cairo's own default line width is 2.
    cairo_set_line_width(cr_, 1);
}

void CairoContext::addPath(cairo_t* cr, const Path& path) {
    // Drops any path left over, which would otherwise be drawn with this one.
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
    // flipped_ lives outside state_, so it is copied in here for restoreState() to bring back.
    state_.flipped = flipped_;
    saved_.push_back(state_);
}

void CairoContext::restoreState() {
    // An unmatched cairo_restore would put the cairo context into an error state, after which it
    // draws nothing more.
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
    // The new transform acts on coordinates first, and the existing one after it.
    cairo_transform(cr_, &m);
}

void CairoContext::clip(const Path& path) {
    addPath(cr_, path);
    // Clips only ever shrink by intersection; restoreState() is the way back to a wider one.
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
    // An empty pattern turns dashing off.
    cairo_set_dash(cr_, pattern.data(), int(pattern.size()), phase);
}

void CairoContext::setAlpha(double alpha) {
    // Replaces the earlier alpha instead of multiplying it: 0.6 followed by 0.5 leaves 0.5.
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
    // Cairo has one source for fills and strokes alike, so it is set again before each.
    setSource(cr_, state_.fill, state_.alpha);
    cairo_fill(cr_);
}

void CairoContext::strokePath(const Path& path) {
    addPath(cr_, path);
    setSource(cr_, state_.stroke, state_.alpha);
    cairo_stroke(cr_);
}

// Runs body in local coordinates, with rect moved to the origin. Whatever body changes in cairo's
// transform, clip or source is undone afterwards.
template <class F>
void CairoContext::upright(const Rect& rect, F body) {
    cairo_save(cr_);
    if (flipped_) {
        cairo_translate(cr_, rect.minX(), rect.minY());
    } else {
        // With y upwards, a rect from y 10 to 30 gets its origin at 30 and is mirrored, so local 0
        // lands on 30 and local 20 on 10.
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
        // The text is drawn whole into a group and faded once, so overlapping parts do not show
        // through each other.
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
    // A tint counts only for template pictures; others keep their own colours.
    if (image.isTemplate())
        tintValue = tint.value_or(Color::label()).resolved(appearance_);
    // Drawn straight in when nothing is applied over it; else through a group.
    bool grouped = tintValue || alpha < 1;
    upright(rect, [&](Rect local) {
        if (grouped)
            cairo_push_group(cr_);
        if (const Bitmap* pixels = image.pixels()) {
            // The surface uses the bitmap's memory without a copy, so the pixels must stay in
            // place until it is destroyed below. Cairo asks for a writable pointer, but the
            // surface serves only as a source here.
            cairo_surface_t* s = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels->data())), CAIRO_FORMAT_ARGB32,
                pixels->width(), pixels->height(), pixels->width() * 4);
            EdgeInsets caps = image.capInsets();
            Size pts = image.size();
            // Pixels per point: 40 pixels over 20 points give 2. The lower bound of 1 prevents a
            // division by zero.
            double sx = pixels->width() / std::max(1.0, pts.width),
                   sy = pixels->height() / std::max(1.0, pts.height);
            if (caps == EdgeInsets{}) {
                cairo_save(cr_);
                cairo_scale(cr_, local.width() / pixels->width(), local.height() / pixels->height());
                // Scaled pictures are laid down from a copy kept at the drawn size.
                if (!scaledCopies::draw(cr_, *pixels)) {
                    cairo_set_source_surface(cr_, s, 0, 0);
                    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
                    // Repeats the edge pixels outwards, so that filtering does not blend the
                    // border with transparency.
                    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
                    cairo_paint(cr_);
                }
                cairo_restore(cr_);
            } else {
                // Nine parts: corners keep their size, edges and centre stretch.
                double xs[4] = {0, caps.left, pts.width - caps.right, pts.width};
                double ys[4] = {0, caps.top, pts.height - caps.bottom, pts.height};
                // The same cuts at the drawn size: for a picture 20 points wide with caps of 5,
                // drawn 100 wide, xs is 0, 5, 15, 20 and dx is 0, 5, 95, 100, so a middle of 10
                // stretches to 90.
                double dx[4] = {0, caps.left, local.width() - caps.right, local.width()};
                double dy[4] = {0, caps.top, local.height() - caps.bottom, local.height()};
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        double sw = xs[i + 1] - xs[i], sh = ys[j + 1] - ys[j];
                        double dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
                        // Leaves out parts without area, as when a cap is zero or the target is
                        // smaller than its caps, and so keeps the divisions below from dividing by
                        // zero.
                        if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                            continue;
                        cairo_save(cr_);
                        cairo_rectangle(cr_, dx[i], dy[j], dw, dh);
                        cairo_clip(cr_);
                        cairo_translate(cr_, dx[i], dy[j]);
                        // Stretches the part and turns pixels into points: the middle of 10
                        // points, at 2 pixels per point, is scaled by 90 / 10 / 2 = 4.5, and its
                        // 20 pixels fill 90.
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
            // The handler gets a context of its own on the same cairo_t. It does not inherit this
            // one's colours or alpha; the alpha is applied through the group below.
            CairoContext inner(cr_, image.handlerFlipped(), appearance_);
            cairo_save(cr_);
            // upright() has y downwards, so a handler that expects it upwards needs the mirror
            // again.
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
            // Only the group's alpha is used as a mask, so the picture gives the shape and the
            // tint gives all the colour.
            setSource(cr_, *tintValue, alpha);
            cairo_mask(cr_, group);
        } else {
            cairo_set_source(cr_, group);
            cairo_paint_with_alpha(cr_, alpha);
        }
        // cairo_pop_group() hands over a reference, which is released here.
        cairo_pattern_destroy(group);
    });
}

}  // namespace mac::sim
