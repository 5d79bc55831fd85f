#include "platform/ui/Rendering.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/sim/ui/CairoContext.h"
#include "platform/sim/ui/KeptWindowPicture.h"
#include "platform/sim/ui/RedrawAreas.h"
#include "platform/sim/ui/ViewPainter.h"
#include "platform/ui/ImageData.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac {

// A window's pictures. The window's last picture is kept (rows padded to whole four-pixel
// blocks) at one scale, and the next draws only the areas that changed into it: for pictures
// handed out (`renderWindow`) and for the screen, which draws the window's own windows from it.
// A picture handed out hands its memory back when it is dropped (on any thread), and the
// window's next picture of the same size is copied into it: a large picture drawn into fresh
// memory costs more in page faults than in drawing. A picture handed back unwritten still shows
// the kept picture as it was then, so the next one copies in only what changed since.
struct WindowBackingStore {
    std::mutex lock;
    std::vector<uint32_t> spare;
    // The kept picture's version the spare shows, when it is handed back unwritten.
    std::optional<uint64_t> spareVersion;
    // The kept picture, main thread only. Every piece is cleared before it is drawn, so its
    // memory is taken without being cleared first.
    std::unique_ptr<uint32_t[]> kept;
    size_t keptSize = 0;
    int keptWidth = 0;
    int keptHeight = 0;
    double keptScale = 0;
    sim::RedrawAreas areas;
    // Each drawing of the kept picture is a version. The areas that differ from the version
    // before are kept for the last few versions; anything older was drawn whole since.
    uint64_t version = 0;
    uint64_t wholeSince = 0;
    struct Changed {
        uint64_t version;
        std::vector<cairo_rectangle_int_t> areas;
    };
    std::deque<Changed> recent;
    // Whether the screen drew the window from the kept picture the last time it drew it.
    bool screenDrawsKept = false;
};

std::shared_ptr<WindowBackingStore>& backingStoreOf(Window& window) {
    if (!window.backingStore_)
        window.backingStore_ = std::make_shared<WindowBackingStore>();
    return window.backingStore_;
}

namespace {

// A cairo surface over the bitmap's own memory.
cairo_surface_t* surfaceFor(Bitmap& b) {
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(b.data()),
                                               CAIRO_FORMAT_ARGB32, b.width(), b.height(), b.width() * 4);
}

}  // namespace

namespace {

Bitmap drawView(View& view, Size size, double scale, bool fill) {
    int w = int(size.width * scale), h = int(size.height * scale);
    if (w <= 0 || h <= 0)
        return {};
    view.setFrame({view.frame().origin, size});
    view.layoutSubtreeIfNeeded();
    Bitmap bitmap(w, h);
    cairo_surface_t* surface = surfaceFor(bitmap);
    cairo_t* cr = cairo_create(surface);
    if (fill) {
        RGBA bg = Color::windowBackground().resolved(view.effectiveAppearance());
        cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, bg.a);
        cairo_paint(cr);
    }
    cairo_scale(cr, scale, scale);
    sim::paintView(cr, view);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

}  // namespace

Bitmap renderView(View& view, Size size, double scale) {
    return drawView(view, size, scale, true);
}

Bitmap renderViewClear(View& view, Size size, double scale) {
    return drawView(view, size, scale, false);
}

namespace {

// The kept picture is drawn in square pieces of a fixed grid, each a picture of its own over the
// kept memory, whether the whole window is drawn or only the pieces an area changed in. A piece
// is drawn the same way every time, so a picture drawn again piece by piece is the same to the
// last bit as one drawn whole: drawing under a clip, or into a region of another size, rounds
// antialiased edges slightly differently.
constexpr int keptPieceSize = 512;

void paintKeptPiece(Window& window, WindowBackingStore& store, double scale, int stride, int height,
                    int column, int row) {
    const int x = column * keptPieceSize, y = row * keptPieceSize;
    const int w = std::min(keptPieceSize, stride - x), h = std::min(keptPieceSize, height - y);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(&store.kept[size_t(y) * size_t(stride) + size_t(x)]),
        CAIRO_FORMAT_ARGB32, w, h, stride * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_translate(cr, -x, -y);
    cairo_scale(cr, scale, scale);
    const Rect f = window.frame();
    sim::paintWindow(window, cr, f.width(), f.height());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// How many versions of the kept picture remember their changed areas: a picture handed back
// after more than these draws is copied whole.
constexpr size_t rememberedVersions = 8;

// Brings the window's kept picture up to date: every piece when its size or scale or anything
// about the whole window changed, otherwise the pieces that a changed area meets. Rows are
// padded to whole four-pixel blocks, as pixman composites in blocks from 16-byte boundaries.
// Answers the areas (device pixels) that changed, or nothing when all of it was drawn.
std::optional<std::vector<cairo_rectangle_int_t>> updateKeptPicture(Window& window, WindowBackingStore& store,
                                                                    double scale, int w, int h) {
    const int stride = (w + 3) & ~3;
    const int columns = (stride + keptPieceSize - 1) / keptPieceSize,
              rows = (h + keptPieceSize - 1) / keptPieceSize;
    auto changed = store.areas.changed(window, scale, w, h);
    std::vector<bool> due(size_t(columns) * size_t(rows), false);
    std::optional<std::vector<cairo_rectangle_int_t>> answer;
    if (!changed || store.keptWidth != w || store.keptHeight != h || store.keptScale != scale) {
        if (store.keptSize != size_t(stride) * size_t(h)) {
            store.keptSize = size_t(stride) * size_t(h);
            store.kept.reset(new uint32_t[store.keptSize]);
        }
        store.keptWidth = w;
        store.keptHeight = h;
        store.keptScale = scale;
        due.assign(due.size(), true);
        store.wholeSince = ++store.version;
        store.recent.clear();
    } else {
        std::vector<cairo_rectangle_int_t> inside;
        for (const cairo_rectangle_int_t& area : *changed) {
            const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
            const int x1 = std::min(area.x + area.width, w), y1 = std::min(area.y + area.height, h);
            if (x1 <= x0 || y1 <= y0)
                continue;
            inside.push_back({x0, y0, x1 - x0, y1 - y0});
            for (int row = y0 / keptPieceSize; row <= (y1 - 1) / keptPieceSize; ++row)
                for (int column = x0 / keptPieceSize; column <= (x1 - 1) / keptPieceSize; ++column)
                    due[size_t(row) * size_t(columns) + size_t(column)] = true;
        }
        answer = inside;
        if (inside.empty())
            return answer;
        store.recent.push_back({++store.version, std::move(inside)});
        if (store.recent.size() > rememberedVersions)
            store.recent.pop_front();
    }
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (due[size_t(row) * size_t(columns) + size_t(column)])
                paintKeptPiece(window, store, scale, stride, h, column, row);
    return answer;
}

// Copies rows `y` to `y + height` and columns `x` to `x + width` of the kept picture into a
// picture of `w` pixels a row.
void copyKeptArea(const WindowBackingStore& store, uint32_t* picture, int w, int x, int y, int width,
                  int height) {
    const int stride = (w + 3) & ~3;
    if (stride == w && x == 0 && width == w) {
        std::memcpy(picture + size_t(y) * size_t(w), &store.kept[size_t(y) * size_t(w)],
                    size_t(w) * size_t(height) * sizeof(uint32_t));
        return;
    }
    for (int row = y; row < y + height; ++row)
        std::memcpy(picture + size_t(row) * size_t(w) + size_t(x),
                    &store.kept[size_t(row) * size_t(stride) + size_t(x)], size_t(width) * sizeof(uint32_t));
}

// Brings `picture`, which showed version `shown` of the kept picture (or anything, when nothing),
// up to the kept picture: only the areas changed since when these are known, otherwise all.
void copyKeptPicture(const WindowBackingStore& store, uint32_t* picture, int w, int h,
                     std::optional<uint64_t> shown) {
    if (shown && *shown == store.version)
        return;
    const bool known =
        shown && *shown >= store.wholeSince &&
        (*shown == store.version || (!store.recent.empty() && store.recent.front().version <= *shown + 1));
    if (!known) {
        copyKeptArea(store, picture, w, 0, 0, w, h);
        return;
    }
    // The areas of one change overlap (a view's box before and after, its subviews inside it),
    // and so do those of changes in turn: each pixel is copied once.
    std::vector<cairo_rectangle_int_t> areas;
    for (const WindowBackingStore::Changed& since : store.recent)
        if (since.version > *shown)
            areas.insert(areas.end(), since.areas.begin(), since.areas.end());
    for (const cairo_rectangle_int_t& area : sim::disjointAreas(areas))
        copyKeptArea(store, picture, w, area.x, area.y, area.width, area.height);
}

}  // namespace

Bitmap renderWindow(Window& window, double scale) {
    Rect f = window.frame();
    int w = int(f.width() * scale), h = int(f.height() * scale);
    if (w <= 0 || h <= 0)
        return {};
    auto& store = backingStoreOf(window);
    updateKeptPicture(window, *store, scale, w, h);
    std::vector<uint32_t> memory;
    std::optional<uint64_t> shown;
    {
        std::lock_guard<std::mutex> hold(store->lock);
        memory.swap(store->spare);
        shown = std::exchange(store->spareVersion, std::nullopt);
    }
    const size_t count = size_t(w) * size_t(h);
    if (memory.size() != count) {
        memory.resize(count);
        shown.reset();
    }
    copyKeptPicture(*store, memory.data(), w, h, shown);
    return Bitmap(Bitmap::Drawn{}, w, h, std::move(memory),
                  [weak = std::weak_ptr<WindowBackingStore>(store), version = store->version](
                      std::vector<uint32_t>&& pixels, bool asDrawn) {
                      if (auto kept = weak.lock()) {
                          std::lock_guard<std::mutex> hold(kept->lock);
                          kept->spare = std::move(pixels);
                          kept->spareVersion = asDrawn ? std::optional<uint64_t>(version) : std::nullopt;
                      }
                  });
}

namespace sim {

namespace {

// Whether the window shows an insertion point, which blinks on the live screen by its own
// clock: such a window is drawn straight, so that each blink draws it.
bool showsInsertionPoint(Window& window) {
    if (!window.isKeyWindow())
        return false;
    View* responder = window.firstResponder();
    const auto* field = dynamic_cast<const TextField*>(responder);
    return (field && field->isEditing()) || dynamic_cast<const TextView*>(responder);
}

}  // namespace

BackdropBlur::WindowPicture keptWindowPicture(Window& window, cairo_t* cr, double width, double height) {
    WindowBackingStore& store = *backingStoreOf(window);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double scale = m.xx;
    const int w = int(std::lround(width * scale)), h = int(std::lround(height * scale));
    constexpr double slack = 1e-9;
    const Rect f = window.frame();
    const bool onGrid = m.xy == 0 && m.yx == 0 && scale > 0 && m.yy == scale &&
                        std::abs(m.x0 - std::round(m.x0)) < slack &&
                        std::abs(m.y0 - std::round(m.y0)) < slack && std::abs(width * scale - w) < slack &&
                        std::abs(height * scale - h) < slack && w > 0 && h > 0 && f.width() == width &&
                        f.height() == height && int(f.width() * scale) == w && int(f.height() * scale) == h;
    store.screenDrawsKept = onGrid && !showsInsertionPoint(window);
    if (!store.screenDrawsKept)
        return {};
    updateKeptPicture(window, store, scale, w, h);
    const int stride = (w + 3) & ~3;
    return {cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(store.kept.get()),
                                                CAIRO_FORMAT_ARGB32, w, h, stride * 4),
            int(std::lround(m.x0)), int(std::lround(m.y0))};
}

void paintKeptWindow(Window& window, cairo_t* cr, double width, double height) {
    const BackdropBlur::WindowPicture picture = keptWindowPicture(window, cr, width, height);
    if (!picture.pixels) {
        paintWindow(window, cr, width, height);
        return;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, picture.pixels, picture.x, picture.y);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture.pixels);
}

std::optional<std::vector<Rect>> keptWindowChanges(Window& window) {
    WindowBackingStore& store = *backingStoreOf(window);
    if (!store.screenDrawsKept || showsInsertionPoint(window))
        return std::nullopt;
    const double scale = store.keptScale;
    const Rect f = window.frame();
    const int w = int(f.width() * scale), h = int(f.height() * scale);
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const auto changed = updateKeptPicture(window, store, scale, w, h);
    if (!changed)
        return std::nullopt;
    std::vector<Rect> areas;
    for (const cairo_rectangle_int_t& r : *changed)
        areas.push_back({r.x / scale, r.y / scale, r.width / scale, r.height / scale});
    return areas;
}

}  // namespace sim

bool writeViewPNG(View& view, Size size, const std::string& path, double scale) {
    Bitmap b = renderView(view, size, scale);
    return !b.empty() && b.writePNG(path);
}

bool writeWindowPNG(Window& window, const std::string& path, double scale) {
    Bitmap b = renderWindow(window, scale);
    return !b.empty() && b.writePNG(path);
}

bool Bitmap::writePNG(const std::string& path) const {
    if (empty())
        return false;
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(data())),
                                            CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
    const bool ok = sim::writeSurfacePng(s, path);
    cairo_surface_destroy(s);
    return ok;
}

std::optional<Bitmap> Bitmap::readPNG(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G'};
    if (bytes.size() < sizeof signature ||
        !std::equal(std::begin(signature), std::end(signature), bytes.begin()))
        return std::nullopt;
    return ImageData::decode(bytes);
}

}  // namespace mac
