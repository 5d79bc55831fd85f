/*
 * Remembers for each window number where and how it was last drawn, and makes a cairo image only
 * when the window comes back at another place with the same look. The map owns the images, which
 * are destroyed by hand; a returned one is borrowed and may go at a later call.
 */
#include "platform/sim/MovingWindowPictures.h"

#include <algorithm>
#include <vector>

namespace mac::sim {

namespace {

// Windows remembered without a picture (where each was last drawn) beyond this many are
// forgotten, the longest unused first.
constexpr size_t kMaxRemembered = 256;

}  // namespace

MovingWindowPictures::~MovingWindowPictures() {
    for (auto& [number, kept] : kept_)
        if (kept.surface)
            cairo_surface_destroy(kept.surface);
}

cairo_surface_t* MovingWindowPictures::picture(uint32_t number, const Look& look, int x, int y,
                                               const std::function<void(cairo_t*)>& draw) {
    auto [it, added] = kept_.try_emplace(number);
    Kept& kept = it->second;
    const bool moved = !added && (kept.x != x || kept.y != y);
    const bool same = !added && kept.look == look;
    kept.x = x;
    kept.y = y;
    // The counter rises at each call, so no two entries tie and the current window is the newest:
    // the evictions below cannot take the picture about to be returned.
    kept.used = ++clock_;
    if (kept.surface && same)
        return kept.surface;
    if (kept.surface) {
        cairo_surface_destroy(kept.surface);
        kept.surface = nullptr;
    }
    kept.look = look;
    // A first sighting, a changed look or an empty size gives no picture.
    if (!moved || !same || look.width <= 0 || look.height <= 0)
        return nullptr;
    kept.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, look.width, look.height);
    cairo_t* cr = cairo_create(kept.surface);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(kept.surface);
    // The least recently used pictures beyond the few kept, and windows long unseen, go.
    std::vector<std::pair<uint64_t, uint32_t>> withPicture, all;
    for (const auto& [n, k] : kept_) {
        all.push_back({k.used, n});
        if (k.surface)
            withPicture.push_back({k.used, n});
    }
    std::sort(withPicture.begin(), withPicture.end());
    // With three pictures and a limit of two, only the oldest loses its image; its position and
    // look stay remembered.
    for (size_t i = 0; i + maxPictures < withPicture.size(); ++i) {
        Kept& old = kept_.at(withPicture[i].second);
        cairo_surface_destroy(old.surface);
        old.surface = nullptr;
    }
    if (all.size() > kMaxRemembered) {
        std::sort(all.begin(), all.end());
        for (size_t i = 0; i + kMaxRemembered < all.size(); ++i) {
            Kept& old = kept_.at(all[i].second);
            if (old.surface)
                cairo_surface_destroy(old.surface);
            kept_.erase(all[i].second);
        }
    }
    return kept.surface;
}

}  // namespace mac::sim
