/*
 * Opens an SDL window for the simulated desktop, copies the canvas's picture into it and passes
 * the host's input to HostInput. Events wake the run loop through the X11 connection, or are
 * polled by a timer on other displays; pump drains them into handle. Input events and the canvas's
 * callback both lead to scheduleRedraw, which queues a redraw on the main run loop. layOut must
 * come before the first redraw, since it makes the SDL surface that shares the canvas's pixels.
 * Queued callbacks check alive_ and do nothing once the viewer is gone.
 */
#include "platform/sim/viewer/Viewer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/viewer/HostInput.h"

// Last: the X11 headers define macros that clash with our names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace mac::sim {

namespace {

// Xlib reports a lost display connection through one process-wide handler; it reaches the open
// viewer through this.
std::function<void()>& displayLostHandler() {
    static std::function<void()> handler;
    return handler;
}

// Xlib ends the process itself if this handler returns, so the owner's callback has to finish its
// work before the exit here.
int onDisplayLost(Display*) {
    std::fprintf(stderr, "corvalen-sim: the display went away; quitting\n");
    if (auto& handler = displayLostHandler())
        handler();
    std::fflush(nullptr);
    std::exit(0);
}

}  // namespace

bool Viewer::displayNamed() {
    // A variable that is set but empty counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

std::unique_ptr<Viewer> Viewer::open(Desktop& desktop, Options options, std::string& why) {
    // Hints come before SDL_Init because some are read only there. Without the signal hint, SDL
    // would turn SIGINT and SIGTERM into quit events.
    SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture goes to the window as it is (damaged areas only), not through a GPU renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    const Rect box = DesktopRenderer::desktopBounds(desktop);
    // Twice the points on a high-density display, and never more than fits on it.
    double density = 1;
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi >= 160)
        density = 2;
    // For a 1440 by 900 box at density 2 and a usable area of 1920 by 1080, the candidates are 1,
    // 0.633 and 0.57; 0.57 wins and the window opens at 1642 by 1026. If the bounds are unknown,
    // the factor stays 1.
    double fit = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        fit = std::min(
            {1.0, 0.95 * usable.w / (box.width() * density), 0.95 * usable.h / (box.height() * density)});
    const int width = std::max(320, static_cast<int>(std::lround(box.width() * density * fit)));
    const int height = std::max(200, static_cast<int>(std::lround(box.height() * density * fit)));
    SDL_Window* window = SDL_CreateWindow("Corvalen \xE2\x80\x94 simulated Mac", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        why = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    // From here the viewer owns the window and the SDL session; its destructor ends both.
    return std::unique_ptr<Viewer>(new Viewer(desktop, std::move(options), window));
}

Viewer::Viewer(Desktop& desktop, Options options, SDL_Window* window)
    : desktop_(desktop),
      options_(std::move(options)),
      window_(window),
      realTime_(RunLoop::main()),
      canvas_(desktop, [this] { scheduleRedraw(); }) {
    input_ = std::make_unique<HostInput>(desktop_.hid(), options_.swapOptionCommand);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_SetWindowMinimumSize(window_, 320, 200);

    // Events arrive on the display connection; the run loop wakes when it is readable.
    SDL_SysWMinfo info;
    // SDL compares this version with its own before filling the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        displayLostHandler() = options_.displayLost;
        XSetIOErrorHandler(onDisplayLost);
        std::weak_ptr<bool> alive = alive_;
        displaySource_ = RunLoop::main().addFdSource(ConnectionNumber(info.info.x11.display), [this, alive] {
            if (alive.lock())
                pump();
        });
    } else {
        std::fprintf(stderr, "corvalen-sim: the window's display is not X11; its events are polled\n");
        std::weak_ptr<bool> alive = alive_;
        RunLoop::main().scheduleTimer(
            1.0 / 60, true,
            [this, alive](Timer& t) {
                // The destructor does not cancel this timer; it ends itself on the first tick
                // after alive_ has gone.
                if (!alive.lock())
                    return t.invalidate();
                pump();
            },
            RunLoopMode::common);
    }
    // The insertion point blinks on the live screen, on the real clock only.
    if (!RunLoop::main().clock().isVirtual())
        desktop_.caretBlink().start([this](const Rect& pixels) { canvas_.damagePixels(pixels); });
    layOut();
    redraw();
    // Events SDL has already read during setup no longer make the connection readable, so they are
    // taken out here.
    pump();
}

Viewer::~Viewer() {
    // Cleared first, so that a display lost during teardown no longer calls into this viewer's
    // owner.
    displayLostHandler() = nullptr;
    desktop_.caretBlink().stop();
    if (displaySource_)
        displaySource_->cancel();
    input_.reset();
    if (canvasSurface_)
        SDL_FreeSurface(canvasSurface_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

void Viewer::layOut() {
    int units = 0, unitsHigh = 0, pixelWidth = 0, pixelHeight = 0;
    SDL_GetWindowSize(window_, &units, &unitsHigh);
    SDL_GetWindowSizeInPixels(window_, &pixelWidth, &pixelHeight);
    canvas_.layOut(pixelWidth, pixelHeight);
    // With a canvas 1600 pixels wide in a window of 800 units the factor is 2, so a mouse x of 100
    // becomes pixel 200. A width of zero falls back to 1.
    unitsToPixels_ = units > 0 ? static_cast<double>(canvas_.pixelWidth()) / units : 1;
    if (canvasSurface_)
        SDL_FreeSurface(canvasSurface_);
    cairo_surface_t* pixels = canvas_.surface();
    // SDL borrows the canvas's memory here without copying it, so the surface is remade after each
    // canvas layout and freed before the canvas goes.
    canvasSurface_ = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(pixels), canvas_.pixelWidth(), canvas_.pixelHeight(), 32,
        cairo_image_surface_get_stride(pixels), SDL_PIXELFORMAT_ARGB8888);
    // A surface with an alpha channel blends by default; this makes the blit replace the old
    // pixels instead.
    SDL_SetSurfaceBlendMode(canvasSurface_, SDL_BLENDMODE_NONE);
}

// Requests made before the queued redraw runs collapse into that one.
void Viewer::scheduleRedraw() {
    if (redrawScheduled_)
        return;
    redrawScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().async([this, alive] {
        if (alive.lock())
            redraw();
    });
}

void Viewer::redraw() {
    // Cleared before drawing, so that damage reported meanwhile can queue another redraw.
    redrawScheduled_ = false;
    std::vector<cairo_rectangle_int_t> drawn = canvas_.redraw();
    if (drawn.empty())
        return;
    // Fetched each time, because a resize invalidates the surface SDL returned earlier.
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen)
        return;
    std::vector<SDL_Rect> rects;
    for (const cairo_rectangle_int_t& r : drawn)
        rects.push_back({r.x, r.y, r.width, r.height});
    // The blit writes the clipped rectangle back through its destination argument; working on a
    // copy leaves the list intact for the update below.
    for (SDL_Rect r : rects)
        SDL_BlitSurface(canvasSurface_, &r, screen, &r);
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    // Drawing talks to the display, which may have queued events meanwhile.
    pump();
}

bool Viewer::writeExpectedPicture(const std::string& path) const {
    return canvas_.writeExpectedPicture(path);
}

Point Viewer::toPoints(int x, int y) const {
    return canvas_.toPoints(x * unitsToPixels_, y * unitsToPixels_);
}

void Viewer::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

// Input cases break out to the redraw request at the end, while window events and unhandled types
// return before it.
void Viewer::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            if (options_.closed)
                options_.closed();
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                // SDL normally follows the close of the last window with a quit event, so the
                // closed callback can run twice for one close.
                case SDL_WINDOWEVENT_CLOSE:
                    if (options_.closed)
                        options_.closed();
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    layOut();
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                    canvas_.damageEverything();
                    return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
                    // Releases that happen after the focus has gone are delivered elsewhere, so
                    // keys still held would otherwise stay down in the simulated Mac.
                    input_->releaseAll();
                    return;
                default:
                    return;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Scancodes name the physical key, whatever layout the host uses.
            input_->key(event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.repeat != 0);
            break;
        case SDL_MOUSEMOTION:
            input_->mouseMoved(toPoints(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            input_->mouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN, event.button.clicks,
                                toPoints(event.button.x, event.button.y));
            break;
        case SDL_MOUSEWHEEL: {
            // SDL reports flipped wheels with negated values, and this undoes it: a flipped y of 1
            // is sent as -1. The horizontal sign is reversed as well, so an unflipped x of 1 also
            // becomes -1.
            const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            input_->scroll(static_cast<int>(event.wheel.y * flip), static_cast<int>(-event.wheel.x * flip),
                           event.wheel.preciseY * flip, -event.wheel.preciseX * flip, toPoints(x, y));
            break;
        }
        default:
            return;
    }
    // The pointer may have moved; the input's effects are drawn once the stream has run.
    scheduleRedraw();
}

}  // namespace mac::sim
