#include "platform/ui/Rendering.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/sim/ui/CairoContext.h"
#include "platform/sim/ui/RedrawAreas.h"
#include "platform/sim/ui/ViewPainter.h"
#include "platform/ui/ImageData.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac {

// A window's spare picture memory. A picture hands its memory back when it is dropped (on any
// thread), and the window's next picture of the same size draws into it: a large picture drawn
// into fresh memory costs more in page faults than in drawing.
struct WindowBackingStore {
    std::mutex lock;
    std::vector<uint32_t> spare;
    // The window's last picture (rows padded to whole four-pixel blocks), kept on the main
    // thread, and what it showed: the next picture draws only the areas that changed into it and
    // is handed out as a copy of it.
    std::vector<uint32_t> kept;
    int keptWidth = 0;
    int keptHeight = 0;
    sim::RedrawAreas areas;
};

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

// Brings the window's kept picture up to date: every piece when its size or anything about the
// whole window changed, otherwise the pieces that a changed area meets. Rows are padded to whole
// four-pixel blocks, as pixman composites in blocks from 16-byte boundaries.
void updateKeptPicture(Window& window, WindowBackingStore& store, double scale, int w, int h) {
    const int stride = (w + 3) & ~3;
    const int columns = (stride + keptPieceSize - 1) / keptPieceSize,
              rows = (h + keptPieceSize - 1) / keptPieceSize;
    auto changed = store.areas.changed(window, scale, w, h);
    std::vector<bool> due(size_t(columns) * size_t(rows), false);
    if (!changed || store.keptWidth != w || store.keptHeight != h) {
        // Every piece clears itself before it is drawn.
        if (store.kept.size() != size_t(stride) * size_t(h))
            store.kept = std::vector<uint32_t>(size_t(stride) * size_t(h));
        store.keptWidth = w;
        store.keptHeight = h;
        due.assign(due.size(), true);
    } else {
        for (const cairo_rectangle_int_t& r : *changed)
            for (int row = r.y / keptPieceSize; row <= (r.y + r.height - 1) / keptPieceSize; ++row)
                for (int column = r.x / keptPieceSize; column <= (r.x + r.width - 1) / keptPieceSize;
                     ++column)
                    due[size_t(row) * size_t(columns) + size_t(column)] = true;
    }
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (due[size_t(row) * size_t(columns) + size_t(column)])
                paintKeptPiece(window, store, scale, stride, h, column, row);
}

}  // namespace

Bitmap renderWindow(Window& window, double scale) {
    Rect f = window.frame();
    int w = int(f.width() * scale), h = int(f.height() * scale);
    if (w <= 0 || h <= 0)
        return {};
    auto& store = window.backingStore_;
    if (!store)
        store = std::make_shared<WindowBackingStore>();
    updateKeptPicture(window, *store, scale, w, h);
    std::vector<uint32_t> memory;
    {
        std::lock_guard<std::mutex> hold(store->lock);
        memory.swap(store->spare);
    }
    const size_t count = size_t(w) * size_t(h);
    if (memory.size() != count)
        memory.resize(count);
    const int stride = (w + 3) & ~3;
    if (stride == w)
        std::memcpy(memory.data(), store->kept.data(), count * sizeof(uint32_t));
    else
        for (int row = 0; row < h; ++row)
            std::memcpy(&memory[size_t(row) * size_t(w)], &store->kept[size_t(row) * size_t(stride)],
                        size_t(w) * sizeof(uint32_t));
    return Bitmap(Bitmap::Drawn{}, w, h, std::move(memory),
                  [weak = std::weak_ptr<WindowBackingStore>(store)](std::vector<uint32_t>&& pixels) {
                      if (auto kept = weak.lock()) {
                          std::lock_guard<std::mutex> hold(kept->lock);
                          kept->spare = std::move(pixels);
                      }
                  });
}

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
