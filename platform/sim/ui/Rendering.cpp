#include "platform/ui/Rendering.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/sim/ui/CairoContext.h"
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

Bitmap renderWindow(Window& window, double scale) {
    Rect f = window.frame();
    int w = int(f.width() * scale), h = int(f.height() * scale);
    if (w <= 0 || h <= 0)
        return {};
    auto& store = window.backingStore_;
    if (!store)
        store = std::make_shared<WindowBackingStore>();
    std::vector<uint32_t> memory;
    {
        std::lock_guard<std::mutex> hold(store->lock);
        memory.swap(store->spare);
    }
    if (memory.size() != size_t(w) * size_t(h))
        memory = {};
    Bitmap bitmap(w, h, std::move(memory),
                  [weak = std::weak_ptr<WindowBackingStore>(store)](std::vector<uint32_t>&& pixels) {
                      if (auto kept = weak.lock()) {
                          std::lock_guard<std::mutex> hold(kept->lock);
                          kept->spare = std::move(pixels);
                      }
                  });
    cairo_surface_t* surface = surfaceFor(bitmap);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    sim::paintWindow(window, cr, f.width(), f.height());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return bitmap;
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
