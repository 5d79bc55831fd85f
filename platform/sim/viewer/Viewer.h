#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/sim/viewer/ScreenCanvas.h"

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
    double scale() const { return canvas_.scale(); }
    Point origin() const { return canvas_.origin(); }
    // The same moment drawn afresh by the renderer at the window's size: the picture the window
    // should show. Written as a PNG; false when it cannot be written.
    bool writeExpectedPicture(const std::string& path) const;
    // Redraws done since the window opened, and the pixels they covered.
    uint64_t redrawCount() const { return canvas_.redrawCount(); }
    uint64_t pixelsRedrawn() const { return canvas_.pixelsRedrawn(); }

  private:
    Viewer(Desktop& desktop, Options options, SDL_Window* window);
    void layOut();
    void scheduleRedraw();
    void pump();
    void handle(const SDL_Event& event);
    Point toPoints(int x, int y) const;

    Desktop& desktop_;
    Options options_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<HostInput> input_;
    FdSourceRef displaySource_;
    RealWork realTime_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The picture, window-sized, and the SDL surface over its pixels.
    ScreenCanvas canvas_;
    SDL_Surface* canvasSurface_ = nullptr;
    // Mouse coordinates are in window units; the picture in pixels.
    double unitsToPixels_ = 1;
    bool redrawScheduled_ = false;
};

}  // namespace mac::sim
