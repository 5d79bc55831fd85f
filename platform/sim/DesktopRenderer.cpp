#include "platform/sim/DesktopRenderer.h"

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sim/BackdropBlur.h"
#include "platform/sim/BackdropCache.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeptBackdropCover.h"
#include "platform/sim/MenuBarMenus.h"
#include "platform/sim/MovingWindowPictures.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/WorkspaceIcons.h"
#include "platform/sim/apps/AppPainting.h"
#include "platform/sim/ui/CairoContext.h"
#include "platform/ui/Appearance.h"

namespace mac::sim::DesktopRenderer {

namespace {

constexpr double kCornerRadius = 10;
// A titled window's shadow: this many translucent rounded rectangles, each a point wider all
// round than the last, dropped three points.
constexpr int kShadowLayers = 6;
constexpr double kShadowDrop = 3;
// How far a window's shadow reaches beyond its frame (most, below).
constexpr double kShadowReach = kShadowLayers + kShadowDrop;

enum class Align { left, centre };

// One line of text with its vertical middle at `midY`, cut with an ellipsis at `width`.
void drawText(cairo_t* cr, const std::string& text, double x, double midY, double width, Align align,
              bool bold, double size, uint32_t rgb) {
    AppPainting::text(cr, text, x, midY, width, size, rgb, align == Align::centre, bold);
}

using AppPainting::roundedRect;

void setHex(cairo_t* cr, uint32_t rgb, double alpha = 1) {
    AppPainting::setColour(cr, rgb, alpha);
}

// Device pixels per point and offset of a context that only scales and moves; empty otherwise.
struct PixelGrid {
    double sx, sy, x0, y0;
    Rect toPoints(double px0, double py0, double px1, double py1) const {
        const double x = (px0 - x0) / sx, y = (py0 - y0) / sy;
        return {x, y, (px1 - x0) / sx - x, (py1 - y0) / sy - y};
    }
    // The largest rectangle of whole pixels inside `r`, or the smallest holding it.
    Rect inside(const Rect& r) const {
        constexpr double slack = 1e-6;
        return toPoints(std::ceil(r.minX() * sx + x0 - slack), std::ceil(r.minY() * sy + y0 - slack),
                        std::floor(r.maxX() * sx + x0 + slack), std::floor(r.maxY() * sy + y0 + slack));
    }
    Rect around(const Rect& r) const {
        constexpr double slack = 1e-6;
        return toPoints(std::floor(r.minX() * sx + x0 + slack), std::floor(r.minY() * sy + y0 + slack),
                        std::ceil(r.maxX() * sx + x0 - slack), std::ceil(r.maxY() * sy + y0 - slack));
    }
    // Whether the rectangle's edges lie on whole pixels.
    bool onPixels(const Rect& r) const {
        auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        return whole(r.minX() * sx + x0) && whole(r.maxX() * sx + x0) && whole(r.minY() * sy + y0) &&
               whole(r.maxY() * sy + y0);
    }
};

std::optional<PixelGrid> pixelGrid(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0))
        return std::nullopt;
    return PixelGrid{m.xx, m.yy, m.x0, m.y0};
}

// Where a titled window's own fill shows under a painter that fills its content area opaque,
// in its own points: the rounded corners, whose pixels the frame covers in part and every later
// fill blends with what is there. Elsewhere the title bar and the content cover every pixel
// whole, when the window, its title bar's edge and the corners lie on whole pixels; when they
// do not, none: the whole frame is filled.
std::optional<std::vector<Rect>> frameFillShows(cairo_t* cr, const SimWindow& window, double top) {
    const std::optional<PixelGrid> grid = pixelGrid(cr);
    if (!grid)
        return std::nullopt;
    const double w = window.frame.width(), h = window.frame.height(), r = kCornerRadius;
    if (!grid->onPixels({0, 0, w, h}) || !grid->onPixels({r, r, w - 2 * r, h - 2 * r}) ||
        !grid->onPixels({0, top, w, h - top}))
        return std::nullopt;
    return std::vector<Rect>{{0, 0, r, r}, {w - r, 0, r, r}, {0, h - r, r, r}, {w - r, h - r, r, r}};
}

}  // namespace

bool lightsLit(Desktop& desktop, const SimWindow& window) {
    return window.number == desktop.activeWindow() || window.number == desktop.hid().lightsHoverWindow();
}

void drawWindow(cairo_t* cr, const SimWindow& window, bool lit) {
    double w = window.frame.width(), h = window.frame.height();
    bool titleBar = window.spec.titled && !window.fullScreen;
    cairo_save(cr);
    if (titleBar) {
        roundedRect(cr, 0, 0, w, h, kCornerRadius);
        cairo_clip(cr);
    } else {
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
    }
    double top = titleBar ? WindowServer::titleBarHeight : 0;
    // The simulated apps' windows follow the system's light or dark appearance.
    const AppPainting::SystemInk& ink = AppPainting::systemInk();
    if (window.spec.titled || !window.spec.painter) {
        setHex(cr, ink.window);
        const std::optional<std::vector<Rect>> shows =
            titleBar && window.spec.painter && window.spec.painterFillsContent
                ? frameFillShows(cr, window, top)
                : std::nullopt;
        if (!shows) {
            cairo_paint(cr);
        } else {
            // One whole-pixel clip rectangle at a time: the rounded clip's edge is rasterised
            // as it is for the whole frame.
            for (const Rect& corner : *shows) {
                cairo_save(cr);
                cairo_rectangle(cr, corner.minX(), corner.minY(), corner.width(), corner.height());
                cairo_clip(cr);
                cairo_paint(cr);
                cairo_restore(cr);
            }
        }
    }
    if (window.spec.painter) {
        cairo_save(cr);
        cairo_translate(cr, 0, top);
        cairo_rectangle(cr, 0, 0, w, h - top);
        cairo_clip(cr);
        window.spec.painter(cr, w, h - top);
        cairo_restore(cr);
    }
    if (titleBar) {
        setHex(cr, ink.titleBar);
        cairo_rectangle(cr, 0, 0, w, top);
        cairo_fill(cr);
        setHex(cr, ink.titleSeparator);
        cairo_rectangle(cr, 0, top - 1, w, 1);
        cairo_fill(cr);
        const uint32_t lights[] = {0xFF5F57, 0xFEBC2E, 0x28C840};
        for (int i = 0; i < 3; ++i) {
            setHex(cr, lit ? lights[i] : ink.unlitButton);
            cairo_arc(cr, 14 + 20 * i, 14, 6, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        drawText(cr, window.spec.title, 72, top / 2, w - 144, Align::centre, false, 13, ink.titleText);
        cairo_restore(cr);
        // A hairline frame around the whole window.
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, kCornerRadius);
        setHex(cr, ink.frameLine, ink.frameAlpha);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        return;
    }
    cairo_restore(cr);
}

Image imageFrom(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Image img;
    img.width = cairo_image_surface_get_width(surface);
    img.height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    img.pixels.resize(static_cast<size_t>(img.width) * img.height * 4);
    for (int y = 0; y < img.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < img.width; ++x) {
            uint32_t argb = row[x];
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
            p[0] = (argb >> 16) & 0xFF;
            p[1] = (argb >> 8) & 0xFF;
            p[2] = argb & 0xFF;
            p[3] = (argb >> 24) & 0xFF;
        }
    }
    return img;
}

Image renderWindow(const SimWindow& window, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (!window.minimised) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, width / std::max(1.0, window.frame.width()),
                    height / std::max(1.0, window.frame.height()));
        drawWindow(cr, window, !Desktop::exists() || lightsLit(Desktop::shared(), window));
        cairo_destroy(cr);
    }
    Image img = imageFrom(surface);
    cairo_surface_destroy(surface);
    return img;
}

namespace {

// The smallest rectangle holding both; an empty one adds nothing.
Rect enclosing(const Rect& a, const Rect& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

}  // namespace

Rect desktopBounds(Desktop& desktop) {
    Rect box;
    for (const SimScreen& s : desktop.screens())
        box = enclosing(box, s.frame);
    return box;
}

namespace {

// The part of a window that hides whatever lies below it, in whole pixels: its frame less the
// rounded corners, as two rectangles. None for a window that may let anything show through.
std::vector<Rect> opaqueParts(const SimWindow& w, const PixelGrid& grid) {
    if (w.spec.alpha < 1)
        return {};
    std::optional<double> radius;
    if (w.spec.titled)
        radius = w.fullScreen ? 0 : kCornerRadius;  // painted white under the content
    else if (!w.spec.painter)
        radius = 0;
    else
        radius = w.spec.opaqueCornerRadius;
    if (!radius)
        return {};
    const Rect& f = w.frame;
    const double r = std::ceil(*radius);
    std::vector<Rect> parts;
    for (const Rect& part : {Rect{f.minX(), f.minY() + r, f.width(), f.height() - 2 * r},
                             Rect{f.minX() + r, f.minY(), f.width() - 2 * r, f.height()}}) {
        const Rect aligned = grid.inside(part);
        if (!aligned.isEmpty())
            parts.push_back(aligned);
    }
    return parts;
}

// `area` less `hole`, as up to four rectangles added to `out`; false when the hole misses it.
bool subtract(const Rect& area, const Rect& hole, std::vector<Rect>& out) {
    const Rect cut = area.intersection(hole);
    if (cut.isEmpty()) {
        out.push_back(area);
        return false;
    }
    if (cut.minY() > area.minY())
        out.push_back({area.minX(), area.minY(), area.width(), cut.minY() - area.minY()});
    if (cut.maxY() < area.maxY())
        out.push_back({area.minX(), cut.maxY(), area.width(), area.maxY() - cut.maxY()});
    if (cut.minX() > area.minX())
        out.push_back({area.minX(), cut.minY(), cut.minX() - area.minX(), cut.height()});
    if (cut.maxX() < area.maxX())
        out.push_back({cut.maxX(), cut.minY(), area.maxX() - cut.maxX(), cut.height()});
    return true;
}

// What lies beneath a window whose material blurs it, for its kept backdrop: the windows whose
// pixels reach the part blurred, down to one whose opaque part holds all of it. None when none
// does: the target's own pixels would show there, and those are not the scene's.
std::optional<BackdropCache::Summary> summaryBeneath(Desktop& desktop, const SimWindow& material,
                                                     const std::vector<Rect>& areas, const PixelGrid& grid) {
    auto& ws = desktop.windowServer();
    Rect blurred;
    for (const Rect& a : areas)
        blurred = enclosing(blurred, offsetRect(a, material.frame.minX(), material.frame.minY()));
    if (blurred.isEmpty())
        return std::nullopt;
    // The blur draws on what lies within its reach, but not beyond the screens' bounds (the
    // target ends there).
    const double reach = BackdropBlur::radius + 1;
    const Rect part = insetRect(blurred, -reach, -reach).intersection(desktopBounds(desktop));
    BackdropCache::Summary summary;
    summary.appearance =
        static_cast<int>(AppearanceCenter::system()) * 2 + static_cast<int>(AppearanceCenter::effective());
    bool below = false;
    for (const SimWindow* wp : ws.ordered()) {
        const SimWindow& w = *wp;
        if (!below) {
            below = &w == &material;
            continue;
        }
        if (!ws.isOnScreen(w) || w.spec.alpha <= 0)
            continue;
        // The frame and the shadow.
        const Rect extent = insetRect(w.frame, -kShadowReach, -kShadowReach);
        if (!extent.intersects(part))
            continue;
        summary.windows.push_back({w.number, extent, w.contentVersion,
                                   ws.backdropCache().backdropVersion(w.number), w.spec.alpha,
                                   lightsLit(desktop, w), static_cast<bool>(w.spec.backdrop)});
        for (const Rect& opaque : opaqueParts(w, grid))
            if (opaque.minX() <= part.minX() && opaque.minY() <= part.minY() &&
                opaque.maxX() >= part.maxX() && opaque.maxY() >= part.maxY())
                return summary;
    }
    return std::nullopt;
}

// A soft shadow under a titled window, in its own coordinates. Where the window paints every
// pixel opaque (its frame less the rounded corners, in whole pixels) the shadow is left out: the
// window covers it there whatever it is, so the pixels are the same. The rest, the ring, is drawn
// a rectangle of whole pixels at a time, each a clip that only bounds what is drawn: six fills of
// the ring's area instead of the window's whole area. Along the straight sides, where every
// layer's edges lie on whole pixels, a layer covers its pixels whole or not at all, so it is
// filled there as the plain rectangle it is, without rasterising its rounded outline.
void drawShadow(cairo_t* cr, const SimWindow& w, const std::optional<PixelGrid>& grid,
                const std::vector<Rect>& area) {
    const Rect& f = w.frame;
    auto layerRect = [&f](int i) {
        return Rect{f.minX() - i, f.minY() - i + kShadowDrop, f.width() + 2 * i, f.height() + 2 * i};
    };
    auto layers = [&] {
        for (int i = 1; i <= kShadowLayers; ++i) {
            roundedRect(cr, -i, -i + kShadowDrop, f.width() + 2 * i, f.height() + 2 * i, kCornerRadius + i);
            setHex(cr, 0x000000, 0.03);
            cairo_fill(cr);
        }
    };
    const std::vector<Rect> covered = grid ? opaqueParts(w, *grid) : std::vector<Rect>{};
    if (covered.empty()) {
        layers();
        return;
    }
    std::vector<Rect> ring{grid->around(layerRect(kShadowLayers))};
    for (const Rect& hole : covered) {
        std::vector<Rect> rest;
        for (const Rect& r : ring)
            subtract(r, hole, rest);
        ring = std::move(rest);
    }
    // Where the layers' outlines are straight: between the rounded corners across, and between
    // them down; in whole pixels, and only when every layer's edges lie on whole pixels.
    std::vector<Rect> straight;
    bool onPixels = true;
    for (int i = 1; i <= kShadowLayers; ++i)
        onPixels = onPixels && grid->onPixels(layerRect(i));
    if (onPixels) {
        const Rect outer = layerRect(kShadowLayers);
        for (const Rect& zone :
             {Rect{f.minX() + kCornerRadius, outer.minY(), f.width() - 2 * kCornerRadius, outer.height()},
              Rect{outer.minX(), f.minY() + kCornerRadius + kShadowDrop, outer.width(),
                   f.height() - 2 * kCornerRadius}}) {
            const Rect aligned = grid->inside(zone);
            if (!aligned.isEmpty())
                straight.push_back(aligned);
        }
    }
    // The parts of the ring outside what is being drawn (the clip's extent and the pieces of
    // `area`, window-server points, that make it up) are passed over: their fills would draw
    // nothing, yet each would build six rounded paths.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    for (const Rect& piece : ring) {
        const double x = piece.minX() - f.minX(), y = piece.minY() - f.minY();
        if (x >= cx1 || y >= cy1 || x + piece.width() <= cx0 || y + piece.height() <= cy0)
            continue;
        if (!area.empty() &&
            std::none_of(area.begin(), area.end(), [&piece](const Rect& a) { return a.intersects(piece); }))
            continue;
        std::vector<Rect> curved{piece};
        for (const Rect& zone : straight) {
            std::vector<Rect> rest;
            for (const Rect& r : curved) {
                const Rect part = r.intersection(zone);
                if (subtract(r, zone, rest)) {
                    setHex(cr, 0x000000, 0.03);
                    for (int i = 1; i <= kShadowLayers; ++i) {
                        const Rect filled = part.intersection(layerRect(i));
                        if (filled.isEmpty())
                            continue;
                        cairo_rectangle(cr, filled.minX() - f.minX(), filled.minY() - f.minY(),
                                        filled.width(), filled.height());
                        cairo_fill(cr);
                    }
                }
            }
            curved = std::move(rest);
        }
        for (const Rect& r : curved) {
            cairo_save(cr);
            cairo_rectangle(cr, r.minX() - f.minX(), r.minY() - f.minY(), r.width(), r.height());
            cairo_clip(cr);
            layers();
            cairo_restore(cr);
        }
    }
}

// Pieces of the area left to draw, merged two at a time until there are no more than `limit`: the
// pair whose enclosing rectangle adds the least area not in either. The pieces then hold more
// than is left, which draws more below but never less.
void mergePieces(std::vector<Rect>& pieces, size_t limit) {
    while (pieces.size() > limit) {
        size_t a = 0, b = 1;
        double least = -1;
        for (size_t i = 0; i < pieces.size(); ++i)
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                const Rect both = enclosing(pieces[i], pieces[j]);
                const double added = both.width() * both.height() - pieces[i].width() * pieces[i].height() -
                                     pieces[j].width() * pieces[j].height();
                if (least < 0 || added < least) {
                    least = added;
                    a = i;
                    b = j;
                }
            }
        pieces[a] = enclosing(pieces[a], pieces[b]);
        pieces.erase(pieces.begin() + static_cast<ptrdiff_t>(b));
    }
}

// A moving window drawn from its kept picture: its inside (its frame less the rounded corners,
// whole pixels it paints opaque, whose colours do not depend on what lies beneath) copied, its
// corners drawn as usual. False, drawing nothing, when it keeps no picture: a window that is
// not opaque, blurs, or lies between pixels, or that has not moved looking the same. The context
// is the window's own (its origin at the frame's top left).
bool drawFromMovingPicture(cairo_t* cr, Desktop& desktop, const SimWindow& w, bool lit, const PixelGrid& grid,
                           MovingWindowPictures& moving) {
    const Rect& f = w.frame;
    if (w.spec.alpha < 1 || w.spec.backdrop || !grid.onPixels(f))
        return false;
    const std::vector<Rect> opaque = opaqueParts(w, grid);
    if (opaque.size() != 2)
        return false;
    MovingWindowPictures::Look look;
    look.contentVersion = w.contentVersion;
    look.lit = lit;
    look.active = desktop.activeWindow() == w.number;
    look.appearance =
        static_cast<int>(AppearanceCenter::system()) * 2 + static_cast<int>(AppearanceCenter::effective());
    look.title = w.spec.title;
    const int x = static_cast<int>(std::lround(f.minX() * grid.sx + grid.x0)),
              y = static_cast<int>(std::lround(f.minY() * grid.sy + grid.y0));
    look.width = static_cast<int>(std::lround(f.maxX() * grid.sx + grid.x0)) - x;
    look.height = static_cast<int>(std::lround(f.maxY() * grid.sy + grid.y0)) - y;
    look.scaleX = grid.sx;
    look.scaleY = grid.sy;
    cairo_surface_t* picture = moving.picture(w.number, look, x, y, [&](cairo_t* into) {
        cairo_translate(into, grid.x0 - x, grid.y0 - y);
        cairo_scale(into, grid.sx, grid.sy);
        cairo_translate(into, f.minX(), f.minY());
        drawWindow(into, w, lit);
    });
    if (!picture)
        return false;
    // The corners, one whole-pixel clip rectangle at a time, as the rounded frame is drawn whole.
    std::vector<Rect> corners, rest;
    subtract(f, opaque[0], rest);
    for (const Rect& r : rest)
        subtract(r, opaque[1], corners);
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    for (const Rect& r : corners) {
        const Rect own{r.minX() - f.minX(), r.minY() - f.minY(), r.width(), r.height()};
        if (own.minX() >= cx1 || own.minY() >= cy1 || own.maxX() <= cx0 || own.maxY() <= cy0)
            continue;
        cairo_save(cr);
        cairo_rectangle(cr, own.minX(), own.minY(), own.width(), own.height());
        cairo_clip(cr);
        drawWindow(cr, w, lit);
        cairo_restore(cr);
    }
    // The inside, copied: the band across and the parts above and below it.
    std::vector<Rect> inside{opaque[0]};
    subtract(opaque[1], opaque[0], inside);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    for (const Rect& r : inside)
        cairo_rectangle(cr, std::round(r.minX() * grid.sx + grid.x0),
                        std::round(r.minY() * grid.sy + grid.y0), std::round(r.width() * grid.sx),
                        std::round(r.height() * grid.sy));
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

// A window that shows, with the part of the area being drawn that it is drawn in.
struct Shown {
    const SimWindow* window;
    std::vector<Rect> area;  // empty: the whole visible area
    // A blurring window's parts and its kept picture, when asked for before it is drawn.
    std::optional<std::vector<Rect>> backdrop;
    BackdropBlur::WindowPicture picture;
};

// Where a window drawn over its blurred backdrop hides what lies below it as an opaque window
// does: where its kept backdrop serves (brought up to date from what changed beneath, which is
// drawn) and its picture covers in full, the pixels are the backdrop and the window over it,
// whatever is beneath. Not when a window beneath blurs (its own backdrop may change as it is
// drawn in this frame, and this one's with it). The window's parts and picture are kept in
// `shown` for its drawing.
std::vector<Rect> coveredByKeptBackdrop(cairo_t* cr, Desktop& desktop, Shown& shown, const PixelGrid& grid) {
    const SimWindow& w = *shown.window;
    if (!w.spec.backdrop || !w.spec.picture || w.spec.alpha < 1)
        return {};
    shown.backdrop = w.spec.backdrop();
    if (shown.backdrop->empty())
        return {};
    const std::optional<BackdropCache::Summary> beneath = summaryBeneath(desktop, w, *shown.backdrop, grid);
    if (!beneath || std::any_of(beneath->windows.begin(), beneath->windows.end(),
                                [](const BackdropCache::Beneath& b) { return b.blurs; }))
        return {};
    BackdropCache::Changes changes =
        desktop.windowServer().backdropCache().changesBeneath(w.number, *beneath);
    // What changed is blurred again from the target when the window is drawn whole: not when
    // windows in front leave only parts of it to draw.
    if (!changes.kept || (!changes.areas.empty() && !shown.area.empty()))
        return {};
    for (Rect& r : changes.areas)
        r = {r.minX() - w.frame.minX(), r.minY() - w.frame.minY(), r.width(), r.height()};
    cairo_save(cr);
    cairo_translate(cr, w.frame.minX(), w.frame.minY());
    shown.picture = w.spec.picture(cr, w.frame.width(), w.frame.height());
    const std::vector<cairo_rectangle_int_t> covered =
        BackdropBlur::coveredFromKept(cr, *shown.backdrop, *changes.kept, shown.picture, changes.areas);
    cairo_restore(cr);
    std::vector<Rect> parts;
    for (const cairo_rectangle_int_t& r : covered)
        parts.push_back(grid.toPoints(r.x, r.y, r.x + r.width, r.y + r.height));
    return parts;
}

}  // namespace

void drawDesktop(cairo_t* cr, Desktop& desktop, std::optional<uint32_t> background,
                 MovingWindowPictures* moving) {
    cairo_save(cr);
    // Only what lies on a screen shows.
    for (const SimScreen& s : desktop.screens())
        cairo_rectangle(cr, s.frame.minX(), s.frame.minY(), s.frame.width(), s.frame.height());
    cairo_clip(cr);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    const Rect visible{x0, y0, x1 - x0, y1 - y0};
    auto& ws = desktop.windowServer();

    // Front to back: the windows that show, each with the part of the area that no opaque
    // window in front of it hides. Only that part is drawn, so the desktop picture and the
    // windows below an opaque window cost nothing where it covers them; the pixels are the
    // same, for the parts are whole pixels that the window in front paints over completely.
    std::vector<Shown> shown;
    const std::optional<PixelGrid> grid = pixelGrid(cr);
    // A kept picture is copied only where the clip's edges, the screens', lie on whole pixels.
    if (grid && moving)
        for (const SimScreen& s : desktop.screens())
            if (!grid->onPixels(s.frame))
                moving = nullptr;
    std::vector<Rect> open;
    bool culled = false;
    if (grid)
        open.push_back(grid->around(visible));
    // Past this many pieces the closest are merged, so that the windows behind are still drawn
    // only where something in front leaves them showing, give or take the merged pieces.
    constexpr size_t maxPieces = 64;
    for (const SimWindow* wp : ws.ordered()) {
        const SimWindow& w = *wp;
        if (!ws.isOnScreen(w) || w.spec.alpha <= 0)
            continue;
        // Windows outside the area being redrawn (shadow included) are not drawn at all.
        const Rect reach{w.frame.minX() - kShadowReach, w.frame.minY() - kShadowReach,
                         w.frame.width() + 2 * kShadowReach, w.frame.height() + 2 * kShadowReach};
        if (reach.intersection(visible).isEmpty())
            continue;
        std::vector<Rect> area;
        if (culled) {
            for (const Rect& r : open)
                if (r.intersects(reach))
                    area.push_back(r);
            if (area.empty())
                continue;  // hidden
        }
        shown.push_back({&w, std::move(area), std::nullopt, {}});
        if (!grid)
            continue;
        std::vector<Rect> holes = opaqueParts(w, *grid);
        for (const Rect& part : coveredByKeptBackdrop(cr, desktop, shown.back(), *grid))
            holes.push_back(part);
        for (const Rect& hole : holes) {
            std::vector<Rect> rest;
            bool cut = false;
            for (const Rect& r : open)
                cut = subtract(r, hole, rest) || cut;
            if (cut) {
                open = std::move(rest);
                culled = true;
            }
        }
        mergePieces(open, maxPieces);
    }
    // What no window covers.
    if (background) {
        cairo_save(cr);
        if (grid) {
            for (const Rect& r : open)
                cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_clip(cr);
        }
        setHex(cr, *background);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const SimWindow& w = *it->window;
        cairo_save(cr);
        if (!it->area.empty()) {
            for (const Rect& r : it->area)
                cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_clip(cr);
        }
        cairo_translate(cr, w.frame.minX(), w.frame.minY());
        if (w.spec.titled && !w.fullScreen)
            drawShadow(cr, w, grid, it->area);
        const bool lit = lightsLit(desktop, w);
        auto paint = [&w, lit](cairo_t* into) {
            if (w.spec.alpha >= 1) {
                // Drawn straight in: a group would only be copied over unchanged.
                drawWindow(into, w, lit);
            } else {
                cairo_push_group(into);
                drawWindow(into, w, lit);
                cairo_pop_group_to_source(into);
                cairo_paint_with_alpha(into, w.spec.alpha);
            }
        };
        if (w.spec.backdrop) {
            const std::vector<Rect> areas = it->backdrop ? *it->backdrop : w.spec.backdrop();
            const std::optional<BackdropCache::Summary> beneath =
                grid ? summaryBeneath(desktop, w, areas, *grid) : std::nullopt;
            BackdropCache& cache = ws.backdropCache();
            // A window that keeps its pixels is laid down from them, not drawn aside first.
            const BackdropBlur::WindowPicture picture =
                it->picture.pixels ? it->picture
                : w.spec.picture && w.spec.alpha >= 1 && !areas.empty()
                    ? w.spec.picture(cr, w.frame.width(), w.frame.height())
                    : BackdropBlur::WindowPicture{};
            if (beneath) {
                BackdropCache::Changes changes = cache.changesBeneath(w.number, *beneath);
                for (Rect& r : changes.areas)
                    r = {r.minX() - w.frame.minX(), r.minY() - w.frame.minY(), r.width(), r.height()};
                cache.drawn(w.number, *beneath,
                            BackdropBlur::drawWithBackdrop(cr, w.frame.size, areas, paint, changes.kept,
                                                           changes.areas, &picture));
            } else {
                cache.drawn(
                    w.number, {},
                    BackdropBlur::drawWithBackdrop(cr, w.frame.size, areas, paint, nullptr, {}, &picture));
            }
            if (picture.pixels)
                cairo_surface_destroy(picture.pixels);
        } else if (!moving || !grid || !drawFromMovingPicture(cr, desktop, w, lit, *grid, *moving)) {
            paint(cr);
        }
        cairo_restore(cr);
    }
    // Where a window being dragged to an edge will tile: a translucent outline over everything.
    if (const std::optional<Rect> tile = desktop.hid().tileOutline()) {
        roundedRect(cr, tile->minX() + 1, tile->minY() + 1, tile->width() - 2, tile->height() - 2,
                    kCornerRadius);
        setHex(cr, 0xFFFFFF, 0.25);
        cairo_fill_preserve(cr);
        setHex(cr, 0xFFFFFF, 0.8);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawPointer(cairo_t* cr, Point at) {
    cairo_save(cr);
    cairo_translate(cr, at.x, at.y);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, 17);
    cairo_line_to(cr, 4.2, 13);
    cairo_line_to(cr, 7, 19.5);
    cairo_line_to(cr, 9.6, 18.4);
    cairo_line_to(cr, 6.9, 12);
    cairo_line_to(cr, 12.5, 12);
    cairo_close_path(cr);
    setHex(cr, 0x000000);
    cairo_fill_preserve(cr);
    setHex(cr, 0xFFFFFF);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

Rect pointerArea(Point at) {
    return {at.x - 2, at.y - 2, 17, 24};
}

cairo_surface_t* renderDesktop(Desktop& desktop, double scale) {
    const Rect box = desktopBounds(desktop);
    int pw = std::max(1, static_cast<int>(std::ceil(box.width() * scale)));
    int ph = std::max(1, static_cast<int>(std::ceil(box.height() * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    setHex(cr, 0x202020);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -box.minX(), -box.minY());
    drawDesktop(cr, desktop);
    cairo_destroy(cr);
    return surface;
}

bool writePng(Desktop& desktop, const std::string& path, double scale) {
    cairo_surface_t* surface = renderDesktop(desktop, scale);
    const bool ok = writeSurfacePng(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

namespace {

void paintWallpaper(cairo_t* cr, int seed, double w, double h) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w * 0.3, h);
    double shift = (seed % 3) * 0.08;
    cairo_pattern_add_color_stop_rgb(g, 0, 0.16 + shift, 0.32, 0.62 - shift);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.45, 0.22 + shift, 0.55);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
}

// The wallpaper in device pixels, made once for each size and scale: a gradient costs far more
// per pixel than a copy, and the wallpaper lies under every frame.
class WallpaperCache {
  public:
    ~WallpaperCache() {
        if (surface_)
            cairo_surface_destroy(surface_);
    }
    // Paints the wallpaper from the cache when the context maps points to whole pixels by a
    // plain scale; answers false otherwise.
    bool paint(cairo_t* cr, int seed, double w, double h) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || m.x0 != std::round(m.x0) ||
            m.y0 != std::round(m.y0))
            return false;
        const int pw = static_cast<int>(std::ceil(w * m.xx)), ph = static_cast<int>(std::ceil(h * m.yy));
        if (pw <= 0 || ph <= 0)
            return false;
        std::lock_guard<std::mutex> hold(lock_);
        if (!surface_ || pw != width_ || ph != height_ || m.xx != scaleX_ || m.yy != scaleY_) {
            if (surface_)
                cairo_surface_destroy(surface_);
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
            cairo_t* own = cairo_create(surface_);
            cairo_scale(own, m.xx, m.yy);
            paintWallpaper(own, seed, w, h);
            cairo_destroy(own);
            width_ = pw;
            height_ = ph;
            scaleX_ = m.xx;
            scaleY_ = m.yy;
        }
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, surface_, m.x0, m.y0);
        cairo_paint(cr);
        cairo_restore(cr);
        return true;
    }

  private:
    std::mutex lock_;
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0, height_ = 0;
    double scaleX_ = 0, scaleY_ = 0;
};

}  // namespace

ContentPainter wallpaperPainter(int seed) {
    auto cache = std::make_shared<WallpaperCache>();
    return [seed, cache](cairo_t* cr, double w, double h) {
        if (!cache->paint(cr, seed, w, h))
            paintWallpaper(cr, seed, w, h);
    };
}

ContentPainter menuBarPainter(Desktop& desktop) {
    return [&desktop](cairo_t* cr, double w, double h) { desktop.menuBarMenus().paintBar(cr, w, h); };
}

ContentPainter dockPainter(Desktop& desktop) {
    return [&desktop](cairo_t* cr, double w, double h) {
        std::vector<const SimApp*> icons;
        for (const auto& app : desktop.apps())
            if (app->activationPolicy() == ActivationPolicy::regular)
                icons.push_back(app.get());
        constexpr double icon = 48, gap = 10;
        double width = std::min(w, icons.size() * (icon + gap) + gap + 10);
        width = std::max(width, 120.0);
        double x0 = (w - width) / 2;
        // Light or dark with the system's appearance, as the Dock app draws its panel.
        const AppPainting::SystemInk& ink = AppPainting::systemInk();
        const bool dark = AppearanceCenter::system() == Appearance::darkAqua;
        roundedRect(cr, x0, 4, width, h - 8, 18);
        setHex(cr, ink.dock, ink.dockAlpha);
        cairo_fill_preserve(cr);
        setHex(cr, 0xFFFFFF, dark ? ink.dockRimAlpha : 0.55);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        double x = x0 + (width - (icons.size() * (icon + gap) - gap)) / 2;
        for (const SimApp* app : icons) {
            const int pixels = IconArt::devicePixels(cr, icon);
            const InstalledApp* installed = desktop.workspace().installed(app->bundleIdentifier());
            IconArt::paint(cr,
                           installed ? WorkspaceIcons::forApplication(*installed, pixels)
                                     : WorkspaceIcons::forContentType("com.apple.application-bundle", pixels),
                           x, 10, icon);
            setHex(cr, ink.dockRunning, 0.7);
            cairo_arc(cr, x + icon / 2, h - 6, 2, 0, 2 * M_PI);
            cairo_fill(cr);
            x += icon + gap;
        }
    };
}

}  // namespace mac::sim::DesktopRenderer
