/*
 * Turns icon names, image files or a flat colour into square cairo surfaces of a requested pixel
 * size, and keeps the results in a least-recently-used cache. A request clamps its size, builds a
 * text key from everything that affects the picture, and is answered from the cache if the key is
 * known. Otherwise a file is rendered by its extension and the result stored, even when it is
 * null, so a failed lookup is not repeated. One mutex covers the folder list, the entry list and
 * the index into it. The drawing functions use none of that state.
 */
#include "platform/sim/IconTheme.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace mac::sim {

namespace fs = std::filesystem;

namespace {

// Cairo reports a failed creation through a surface in an error state, not a null pointer, so that
// surface must still be destroyed here. Callers then only need to test for null.
IconSurface ownSurface(cairo_surface_t* s) {
    if (!s)
        return nullptr;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return IconSurface(s, cairo_surface_destroy);
}

// The size a theme's "48x48" folder holds; nothing for other folders ("scalable", "48x48@2x").
std::optional<int> themeSizeOf(const std::string& folder) {
    const size_t x = folder.find('x');
    if (x == std::string::npos || x == 0)
        return std::nullopt;
    int a = 0, b = 0;
    auto r1 = std::from_chars(folder.data(), folder.data() + x, a);
    auto r2 = std::from_chars(folder.data() + x + 1, folder.data() + folder.size(), b);
    // Both numbers must use up their whole part: in "48x48@2x" the second parse stops at "@",
    // short of the end, so the folder is refused. "48x32" fails because the sides differ.
    if (r1.ec != std::errc() || r1.ptr != folder.data() + x || r2.ec != std::errc() ||
        r2.ptr != folder.data() + folder.size() || a != b || a <= 0)
        return std::nullopt;
    return a;
}

std::vector<int> themeSizes(const fs::path& theme) {
    std::vector<int> sizes;
    std::error_code ec;
    // The error-code forms keep a missing or unreadable theme from throwing; the loop just ends,
    // giving no sizes.
    for (fs::directory_iterator it(theme, ec), end; !ec && it != end; it.increment(ec))
        if (auto size = themeSizeOf(it->path().filename().string()))
            sizes.push_back(*size);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

std::optional<std::string> readBounded(const fs::path& file) {
    std::error_code ec;
    const uintmax_t bytes = fs::file_size(file, ec);
    if (ec || bytes == 0 || bytes > IconTheme::maxFileBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string data(static_cast<size_t>(bytes), '\0');
    // A file that shrank after its size was taken makes the read come up short, and counts as
    // unreadable.
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size())))
        return std::nullopt;
    return data;
}

IconSurface renderSvg(const std::string& data, int pixels) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    IconSurface out = ownSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    if (out) {
        cairo_t* cr = cairo_create(out.get());
        const RsvgRectangle viewport{0, 0, static_cast<double>(pixels), static_cast<double>(pixels)};
        const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
        // The context holds its own reference to the surface, so it must go before a failed
        // drawing can really free the surface.
        cairo_destroy(cr);
        if (!drawn)
            out = nullptr;
        else
            cairo_surface_flush(out.get());
    }
    if (error)
        g_error_free(error);
    g_object_unref(handle);
    return out;
}

IconSurface renderPng(const fs::path& file, int pixels) {
    IconSurface source = ownSurface(cairo_image_surface_create_from_png(file.c_str()));
    if (!source)
        return nullptr;
    const int w = cairo_image_surface_get_width(source.get()),
              h = cairo_image_surface_get_height(source.get());
    if (w <= 0 || h <= 0)
        return nullptr;
    IconSurface out = ownSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    if (!out)
        return nullptr;
    cairo_t* cr = cairo_create(out.get());
    // The longer side fills the square and the shorter is centred. A 64x32 picture at 48 pixels
    // gets a fit of 0.75, becomes 48x24 and starts 12 pixels down.
    const double fit = static_cast<double>(pixels) / std::max(w, h);
    cairo_translate(cr, (pixels - w * fit) / 2, (pixels - h * fit) / 2);
    cairo_scale(cr, fit, fit);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    // The filter belongs to the source pattern, so it can only be set once the source is in place.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
}

}  // namespace

IconTheme::IconTheme() : IconTheme({"/usr/share/icons/Papirus", "/usr/share/icons/Adwaita"}) {}

IconTheme::IconTheme(std::vector<fs::path> themeFolders) {
    setThemeFolders(std::move(themeFolders));
}

void IconTheme::setThemeFolders(std::vector<fs::path> themeFolders) {
    std::lock_guard<std::mutex> hold(lock_);
    folders_ = std::move(themeFolders);
    // Cached pictures and remembered misses may come from the old folders. The index holds
    // iterators into the list, so both are emptied under the same lock.
    order_.clear();
    index_.clear();
}

int IconTheme::clampedPixels(int pixels) {
    return std::clamp(pixels, 1, 1024);
}

std::optional<fs::path> IconTheme::find(const fs::path& theme, const std::string& name, int pixels) const {
    // The nearest size at or above the one asked for renders best; smaller ones after, largest first.
    std::vector<int> sizes = themeSizes(theme);
    // With sizes 16, 24, 32, 48 and 64 and a request for 30, the split falls at 32: the order is
    // 32, 48, 64, then 24, 16.
    auto split = std::lower_bound(sizes.begin(), sizes.end(), pixels);
    std::vector<int> order(split, sizes.end());
    order.insert(order.end(), std::make_reverse_iterator(split), sizes.rend());
    for (int size : order) {
        const fs::path folder = theme / (std::to_string(size) + "x" + std::to_string(size));
        std::error_code ec;
        // Looks one level down, in each subfolder of the size folder, preferring SVG to PNG within
        // a subfolder. Directory order is unspecified, so a name present in two subfolders may
        // come from either.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            for (const char* ext : {".svg", ".png"}) {
                std::error_code missing;
                fs::path file = it->path() / (name + ext);
                if (fs::is_regular_file(file, missing))
                    return file;
            }
    }
    return std::nullopt;
}

// The caller must hold the lock, which is not recursive. A null answer may be a remembered
// failure, so callers check the index for the key first.
IconSurface IconTheme::cached(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    // Splicing moves the node without invalidating the iterator stored in the index.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
}

// Needs the lock held. The key may already be there when two threads missed it together and both
// rendered; the later result replaces the earlier.
void IconTheme::keep(const std::string& key, IconSurface surface) {
    if (auto it = index_.find(key); it != index_.end()) {
        it->second->second = std::move(surface);
        order_.splice(order_.begin(), order_, it->second);
        return;
    }
    order_.emplace_front(key, std::move(surface));
    index_[key] = order_.begin();
    while (order_.size() > capacity) {
        // The index entry goes first, because its key is read from the list node about to be
        // removed.
        index_.erase(order_.back().first);
        order_.pop_back();
    }
}

IconSurface IconTheme::surface(const std::vector<std::string>& names, int pixels) {
    pixels = clampedPixels(pixels);
    std::string key = "@" + std::to_string(pixels);
    for (const std::string& name : names)
        key += "|" + name;
    std::vector<fs::path> folders;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (index_.count(key))
            return cached(key);
        folders = folders_;
    }
    // Rendered outside the lock, so that other threads' cache hits never wait for a render.
    IconSurface found;
    // Themes outrank names: a later name in the first theme wins over the first name in the
    // second. A file that fails to render passes the search on to the next name.
    for (const fs::path& theme : folders) {
        for (const std::string& name : names)
            if (auto file = find(theme, name, pixels); file && (found = IconArt::renderFile(*file, pixels)))
                break;
        if (found)
            break;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // If the folders changed during the render, the result still goes to this caller but stays out
    // of the cache, which now serves the new folders.
    if (folders == folders_)
        keep(key, found);
    return found;
}

IconSurface IconTheme::fileSurface(const fs::path& file, int pixels) {
    pixels = clampedPixels(pixels);
    // The "file@" and "square@" prefixes keep these keys apart from those of name lookups, which
    // begin with "@".
    const std::string key = "file@" + std::to_string(pixels) + "|" + file.string();
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (index_.count(key))
            return cached(key);
    }
    IconSurface found = IconArt::renderFile(file, pixels);
    std::lock_guard<std::mutex> hold(lock_);
    keep(key, found);
    return found;
}

IconSurface IconTheme::square(uint32_t rgb, int pixels) {
    pixels = clampedPixels(pixels);
    const std::string key = "square@" + std::to_string(pixels) + "|" + std::to_string(rgb);
    // Held through the drawing, unlike the file lookups, since a plain fill reads no file.
    std::lock_guard<std::mutex> hold(lock_);
    if (index_.count(key))
        return cached(key);
    IconSurface made = IconArt::square(rgb, pixels);
    keep(key, made);
    return made;
}

size_t IconTheme::cachedCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return order_.size();
}

namespace IconArt {

IconSurface renderFile(const fs::path& file, int pixels) {
    pixels = IconTheme::clampedPixels(pixels);
    std::string ext = file.extension().string();
    // Taking the character as unsigned matters: tolower is undefined for negative values other
    // than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".svg") {
        auto data = readBounded(file);
        return data ? renderSvg(*data, pixels) : nullptr;
    }
    if (ext == ".png") {
        std::error_code ec;
        const uintmax_t bytes = fs::file_size(file, ec);
        if (ec || bytes == 0 || bytes > IconTheme::maxFileBytes)
            return nullptr;
        return renderPng(file, pixels);
    }
    return nullptr;
}

IconSurface square(uint32_t rgb, int pixels) {
    pixels = IconTheme::clampedPixels(pixels);
    IconSurface out = ownSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    if (!out)
        return nullptr;
    cairo_t* cr = cairo_create(out.get());
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
}

Image toImage(const IconSurface& surface) {
    Image img;
    if (!surface)
        return img;
    cairo_surface_flush(surface.get());
    img.width = cairo_image_surface_get_width(surface.get());
    img.height = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    img.pixels.resize(static_cast<size_t>(img.width) * img.height * 4);
    for (int y = 0; y < img.height; ++y) {
        // Rows are stepped by the stride, which may exceed the width times four.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < img.width; ++x) {
            const uint32_t argb = row[x];
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
            // Cairo packs a pixel into a native 32-bit word, so shifts give R, G, B, A bytes on
            // any byte order: 0x80402010 becomes 40, 20, 10, 80 in hex. Colours stay premultiplied
            // by alpha.
            p[0] = (argb >> 16) & 0xFF;
            p[1] = (argb >> 8) & 0xFF;
            p[2] = argb & 0xFF;
            p[3] = (argb >> 24) & 0xFF;
        }
    }
    return img;
}

int devicePixels(cairo_t* cr, double size) {
    double dx = size, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    // The length of the transformed vector allows for rotation as well as scale: 16 units under a
    // doubling transform give 32 pixels, turned or not.
    return IconTheme::clampedPixels(static_cast<int>(std::lround(std::hypot(dx, dy))));
}

void paint(cairo_t* cr, const IconSurface& surface, double x, double y, double size, double alpha) {
    if (!surface || size <= 0)
        return;
    const int pw = cairo_image_surface_get_width(surface.get());
    if (pw <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The width alone sets the scale, so a surface that is not square keeps its proportions and
    // its height may differ from the given size.
    const double fit = size / pw;
    cairo_scale(cr, fit, fit);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, pw, cairo_image_surface_get_height(surface.get()));
    cairo_clip(cr);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace IconArt

}  // namespace mac::sim
