#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace mac::sim {

// Pictures of the windows a screen shows moving: a window drawn again at another place keeps a
// picture of itself, so that the next frames of the move copy its inside instead of painting it
// again. A picture serves only while the window looks as it did (`Look`, which holds the pixel
// grid it was drawn on); only the last few windows moved keep one.
class MovingWindowPictures {
  public:
    struct Look {
        uint64_t contentVersion = 0;
        bool lit = false, active = false;
        int appearance = 0;
        std::string title;
        // The picture's size in pixels, and pixels per point with the window's offset within its
        // first pixel.
        int width = 0, height = 0;
        double scaleX = 0, scaleY = 0, phaseX = 0, phaseY = 0;
        bool operator==(const Look&) const = default;
    };

    MovingWindowPictures() = default;
    ~MovingWindowPictures();
    MovingWindowPictures(const MovingWindowPictures&) = delete;
    MovingWindowPictures& operator=(const MovingWindowPictures&) = delete;

    // The picture of a window drawn with its first pixel at (x, y): the kept one while the window
    // looks the same; one made now with `draw` (into a blank picture of the look's size) when the
    // window was last drawn elsewhere looking the same; otherwise none, the window being drawn
    // where it was or looking otherwise.
    cairo_surface_t* picture(uint32_t number, const Look& look, int x, int y,
                             const std::function<void(cairo_t*)>& draw);

    static constexpr size_t maxPictures = 2;

  private:
    struct Kept {
        Look look;
        int x = 0, y = 0;
        cairo_surface_t* surface = nullptr;
        uint64_t used = 0;
    };
    std::map<uint32_t, Kept> kept_;
    uint64_t clock_ = 0;
};

}  // namespace mac::sim
