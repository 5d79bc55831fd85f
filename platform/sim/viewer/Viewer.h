#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/RunLoop.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace mac::sim {

class Desktop;
class HostInput;

// The simulated Mac's screen in a desktop window of the host (SDL2). It shows what the window
// server shows, redrawing only the areas the server reports as changed, so an idle simulated Mac
// costs no CPU; the picture scales with the window and keeps its aspect, at the host display's
// pixel density. The person's keyboard and mouse go into the simulated Mac's HID event stream as
// hardware input; while the window has the focus it grabs the keyboard, so that the host's own
// shortcuts (Alt+Tab, the Super key) reach the simulated Mac instead.
class Viewer {
  public:
    struct Options {
        bool swapOptionCommand = false;
        // Told when the person closes the window.
        std::function<void()> closed;
        // Told when the display went away (the X server ended); the process cannot go on drawing
        // and ends after it returns.
        std::function<void()> displayLost;
    };

    // True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
    static bool displayNamed();
    // Opens the window; nothing, with `why` set, when it cannot.
    static std::unique_ptr<Viewer> open(Desktop& desktop, Options options, std::string& why);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Draws whatever changed since the last redraw and shows it; also called from the run loop.
    void redraw();
    // The window's pixels per point of the simulated screen, and where the screen starts in it.
    double scale() const { return scale_; }
    Point origin() const { return origin_; }
    // The same moment drawn afresh by the renderer at the window's size: the picture the window
    // should show. Written as a PNG; false when it cannot be written.
    bool writeExpectedPicture(const std::string& path) const;
    // Redraws done since the window opened, and the pixels they covered.
    uint64_t redrawCount() const { return redraws_; }
    uint64_t pixelsRedrawn() const { return pixelsRedrawn_; }

  private:
    Viewer(Desktop& desktop, Options options, SDL_Window* window);
    void layOut();
    void damage(const Rect& area);
    // An area of the window's pixels to redraw exactly (the insertion point's blink).
    void damagePixels(const Rect& pixels);
    void scheduleRedraw();
    void pump();
    void handle(const SDL_Event& event);
    Point toPoints(int x, int y) const;
    void paint(cairo_t* cr, const Rect& area) const;

    Desktop& desktop_;
    Options options_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<HostInput> input_;
    uint64_t damageToken_ = 0;
    FdSourceRef displaySource_;
    RealWork realTime_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The picture, window-sized, and the SDL surface over its pixels.
    cairo_surface_t* canvas_ = nullptr;
    SDL_Surface* canvasSurface_ = nullptr;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    // Mouse coordinates are in window units; the picture in pixels.
    double unitsToPixels_ = 1;
    double scale_ = 1;
    Point origin_;
    Rect bounds_;

    std::vector<Rect> dirty_;  // points
    bool everything_ = true;
    bool redrawScheduled_ = false;
    Point drawnPointer_{-1000, -1000};
    uint64_t redraws_ = 0;
    uint64_t pixelsRedrawn_ = 0;
};

}  // namespace mac::sim
