#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac::sim {

// What a window's kept picture shows, view by view, so that the next picture draws again only
// where something changed: a view moved, resized, hidden, shown, added, removed or reordered,
// its layer or appearance changed, or it was marked for drawing. Anything that concerns the
// whole window (its size, scale, title, key state, appearance, first responder) draws it all.
class RedrawAreas {
  public:
    // The device-pixel rectangles of a `width` × `height` picture of `window` at `scale` that
    // differ from the last picture this was asked about, or nothing when all of it must be drawn.
    // The window is laid out first. An empty list means the kept picture is still true.
    std::optional<std::vector<cairo_rectangle_int_t>> changed(Window& window, double scale, int width,
                                                              int height);
    // The next picture is drawn whole.
    void forget() { valid_ = false; }

  private:
    struct ViewRecord {
        std::weak_ptr<View> view;
        uint64_t state = 0;
        cairo_rectangle_int_t box{};
        const View* superview = nullptr;
        size_t order = 0;
        bool seen = false;
    };
    bool valid_ = false;
    uint64_t windowState_ = 0;
    std::unordered_map<const View*, ViewRecord> views_;
};

// The pixels of `areas` as rectangles that do not overlap, in rows from the top: each pixel once,
// so that copying them copies no pixel twice. Empty rectangles cover nothing.
std::vector<cairo_rectangle_int_t> disjointAreas(const std::vector<cairo_rectangle_int_t>& areas);

}  // namespace mac::sim
