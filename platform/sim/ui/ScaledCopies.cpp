#include "platform/sim/ui/ScaledCopies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/Bitmap.h"

namespace mac::sim::scaledCopies {

namespace {

// How a copy lies on its target: the scale from the picture's pixels to the target's, where the
// picture's origin falls within a target pixel, and the copy's size in target pixels (every pixel
// the picture touches).
struct Placement {
    double scaleX = 0, scaleY = 0, shiftX = 0, shiftY = 0;
    int width = 0, height = 0;
    bool operator==(const Placement&) const = default;
    size_t count() const { return size_t(width) * size_t(height); }
};

struct Copy {
    Placement placement;
    std::unique_ptr<uint32_t[]> pixels;
    uint64_t used = 0;
};

// At most this much memory in copies; the least recently drawn go first. A panel of window
// pictures at 2× holds a few tens of megabytes of them.
constexpr size_t keptBytesLimit = size_t(48) << 20;
// Copies kept of one picture: an icon drawn at a few places within a pixel keeps one for each.
constexpr size_t placementsPerPicture = 4;
// Memory of copies let go, kept for the next copy of the same size (the next frame of a live
// picture in the same tile), so that it does not take fresh pages.
constexpr size_t spareLimit = 8;

// Keyed by the pixels' address: a picture's pixels never change, and `forget` drops their copies
// before their memory goes, so an address names one set of pixels while it is listed.
struct Kept {
    std::mutex lock;
    std::unordered_map<const Bitmap*, std::vector<std::shared_ptr<Copy>>> copies;
    std::vector<std::pair<size_t, std::unique_ptr<uint32_t[]>>> spare;
    size_t pixels = 0;
    uint64_t clock = 0;

    // Takes memory for `count` pixels from the spares, or none.
    std::unique_ptr<uint32_t[]> takeSpare(size_t count) {
        auto it = std::find_if(spare.begin(), spare.end(), [&](const auto& s) { return s.first == count; });
        if (it == spare.end())
            return nullptr;
        std::unique_ptr<uint32_t[]> memory = std::move(it->second);
        spare.erase(it);
        return memory;
    }
    void keepSpare(size_t count, std::unique_ptr<uint32_t[]> memory) {
        if (spare.size() == spareLimit)
            spare.erase(spare.begin());
        spare.emplace_back(count, std::move(memory));
    }
    // Lets a copy go; its memory becomes a spare unless a draw still lays it down.
    void drop(std::shared_ptr<Copy>& copy) {
        pixels -= copy->placement.count();
        if (copy.use_count() == 1)
            keepSpare(copy->placement.count(), std::move(copy->pixels));
        copy.reset();
    }
    void trim() {
        while (pixels * sizeof(uint32_t) > keptBytesLimit) {
            std::vector<std::shared_ptr<Copy>>* list = nullptr;
            size_t oldest = 0;
            for (auto& [key, ofPicture] : copies)
                for (size_t i = 0; i < ofPicture.size(); ++i)
                    if (!list || ofPicture[i]->used < (*list)[oldest]->used) {
                        list = &ofPicture;
                        oldest = i;
                    }
            if (!list)
                return;
            drop((*list)[oldest]);
            list->erase(list->begin() + long(oldest));
        }
    }
};

// Shared by every context of the process, as the pictures are; never destroyed, so that pictures
// let go while the process ends still find it.
Kept& kept() {
    static Kept* const all = new Kept;
    return *all;
}

cairo_surface_t* surfaceOver(const uint32_t* pixels, int width, int height) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32, width, height,
        width * 4);
}

// The picture drawn as the context would draw it, with nothing beneath, into `memory`: every
// pixel written.
void fillCopy(const Bitmap& pixels, const Placement& p, uint32_t* memory) {
    cairo_surface_t* to = surfaceOver(memory, p.width, p.height);
    cairo_surface_t* from = surfaceOver(pixels.data(), pixels.width(), pixels.height());
    cairo_t* cr = cairo_create(to);
    const cairo_matrix_t matrix{p.scaleX, 0, 0, p.scaleY, p.shiftX, p.shiftY};
    cairo_set_matrix(cr, &matrix);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(from);
    cairo_surface_flush(to);
    cairo_surface_destroy(to);
}

}  // namespace

bool draw(cairo_t* cr, const Bitmap& pixels) {
    if (pixels.empty() || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || (m.xx == 1 && m.yy == 1))
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    double offsetX = 0, offsetY = 0, deviceScaleX = 1, deviceScaleY = 1;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_get_device_scale(target, &deviceScaleX, &deviceScaleY);
    if (deviceScaleX != 1 || deviceScaleY != 1 || offsetX != std::floor(offsetX) ||
        offsetY != std::floor(offsetY))
        return false;
    const double x = m.x0 + offsetX, y = m.y0 + offsetY;
    const double left = std::floor(x), top = std::floor(y);
    const double right = std::ceil(x + m.xx * pixels.width()), bottom = std::ceil(y + m.yy * pixels.height());
    if (!std::isfinite(right - left) || !std::isfinite(bottom - top) || right - left > 16384 ||
        bottom - top > 16384)
        return false;
    const Placement placement{m.xx, m.yy, x - left, y - top, int(right - left), int(bottom - top)};

    Kept& all = kept();
    std::shared_ptr<const Copy> copy;
    std::unique_ptr<uint32_t[]> memory;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        for (const std::shared_ptr<Copy>& c : all.copies[&pixels])
            if (c->placement == placement) {
                c->used = ++all.clock;
                copy = c;
            }
        if (!copy)
            memory = all.takeSpare(placement.count());
    }
    if (!copy) {
        // Made on the first draw, so that a picture looks the same on every draw: cairo filters a
        // picture at another place in its target with sampling positions rounded differently.
        auto made = std::make_shared<Copy>();
        made->placement = placement;
        made->pixels =
            memory ? std::move(memory) : std::unique_ptr<uint32_t[]>(new uint32_t[placement.count()]);
        fillCopy(pixels, placement, made->pixels.get());
        std::lock_guard<std::mutex> hold(all.lock);
        auto& ofPicture = all.copies[&pixels];
        // Another thread may have made the same copy meanwhile: that one serves.
        auto same = std::find_if(ofPicture.begin(), ofPicture.end(),
                                 [&](const auto& c) { return c->placement == placement; });
        if (same != ofPicture.end()) {
            (*same)->used = ++all.clock;
            copy = *same;
            all.keepSpare(placement.count(), std::move(made->pixels));
        } else {
            if (ofPicture.size() == placementsPerPicture) {
                auto oldest =
                    std::min_element(ofPicture.begin(), ofPicture.end(),
                                     [](const auto& a, const auto& b) { return a->used < b->used; });
                all.drop(*oldest);
                ofPicture.erase(oldest);
            }
            made->used = ++all.clock;
            ofPicture.push_back(made);
            all.pixels += placement.count();
            copy = std::move(made);
            all.trim();
        }
    }
    // Laid down pixel for pixel: the copy's pixels are the target's.
    cairo_surface_t* surface = surfaceOver(copy->pixels.get(), placement.width, placement.height);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, surface, left - offsetX, top - offsetY);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
    return true;
}

void forget(const Bitmap* pixels) {
    Kept& all = kept();
    std::lock_guard<std::mutex> hold(all.lock);
    auto it = all.copies.find(pixels);
    if (it == all.copies.end())
        return;
    for (std::shared_ptr<Copy>& copy : it->second)
        all.drop(copy);
    all.copies.erase(it);
}

}  // namespace mac::sim::scaledCopies
