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

constexpr uint32_t kLetterbox = 0x151515;
// Above this many separate areas one redraw of their bounding box is cheaper.
constexpr size_t kMaxAreas = 24;
// How far beyond a window's frame its shadow may reach, in points.
constexpr double kShadowMargin = 10;

// Xlib reports a lost display connection through one process-wide handler; it reaches the open
// viewer through this.
std::function<void()>& displayLostHandler() {
    static std::function<void()> handler;
    return handler;
}

int onDisplayLost(Display*) {
    std::fprintf(stderr, "corvalen-sim: the display went away; quitting\n");
    if (auto& handler = displayLostHandler())
        handler();
    std::fflush(nullptr);
    std::exit(0);
}

Rect unite(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool Viewer::displayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

std::unique_ptr<Viewer> Viewer::open(Desktop& desktop, Options options, std::string& why) {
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
    return std::unique_ptr<Viewer>(new Viewer(desktop, std::move(options), window));
}

Viewer::Viewer(Desktop& desktop, Options options, SDL_Window* window)
    : desktop_(desktop), options_(std::move(options)), window_(window), realTime_(RunLoop::main()) {
    input_ = std::make_unique<HostInput>(desktop_.hid(), options_.swapOptionCommand);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_SetWindowMinimumSize(window_, 320, 200);
    damageToken_ = desktop_.windowServer().addDamageObserver([this](const Rect& area) { damage(area); });

    // Events arrive on the display connection; the run loop wakes when it is readable.
    SDL_SysWMinfo info;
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
                if (!alive.lock())
                    return t.invalidate();
                pump();
            },
            RunLoopMode::common);
    }
    // The insertion point blinks on the live screen, on the real clock only.
    if (!RunLoop::main().clock().isVirtual())
        desktop_.caretBlink().start([this](const Rect& pixels) { damagePixels(pixels); });
    layOut();
    redraw();
    pump();
}

Viewer::~Viewer() {
    displayLostHandler() = nullptr;
    desktop_.caretBlink().stop();
    desktop_.windowServer().removeDamageObserver(damageToken_);
    if (displaySource_)
        displaySource_->cancel();
    input_.reset();
    if (canvasSurface_)
        SDL_FreeSurface(canvasSurface_);
    if (canvas_)
        cairo_surface_destroy(canvas_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

void Viewer::layOut() {
    int units = 0, unitsHigh = 0;
    SDL_GetWindowSize(window_, &units, &unitsHigh);
    SDL_GetWindowSizeInPixels(window_, &pixelWidth_, &pixelHeight_);
    pixelWidth_ = std::max(pixelWidth_, 1);
    pixelHeight_ = std::max(pixelHeight_, 1);
    unitsToPixels_ = units > 0 ? static_cast<double>(pixelWidth_) / units : 1;
    bounds_ = DesktopRenderer::desktopBounds(desktop_);
    scale_ = std::min(pixelWidth_ / std::max(1.0, bounds_.width()),
                      pixelHeight_ / std::max(1.0, bounds_.height()));
    origin_ = {std::floor((pixelWidth_ - bounds_.width() * scale_) / 2),
               std::floor((pixelHeight_ - bounds_.height() * scale_) / 2)};
    if (canvasSurface_)
        SDL_FreeSurface(canvasSurface_);
    if (canvas_)
        cairo_surface_destroy(canvas_);
    canvas_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    canvasSurface_ = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(canvas_), pixelWidth_, pixelHeight_, 32,
        cairo_image_surface_get_stride(canvas_), SDL_PIXELFORMAT_ARGB8888);
    SDL_SetSurfaceBlendMode(canvasSurface_, SDL_BLENDMODE_NONE);
    everything_ = true;
}

void Viewer::damage(const Rect& area) {
    if (!everything_) {
        // A window's shadow reaches a little beyond its frame.
        dirty_.push_back({area.minX() - kShadowMargin, area.minY() - kShadowMargin,
                          area.width() + 2 * kShadowMargin, area.height() + 2 * kShadowMargin});
        if (dirty_.size() > kMaxAreas) {
            Rect all = dirty_.front();
            for (const Rect& r : dirty_)
                all = unite(all, r);
            dirty_ = {all};
        }
    }
    scheduleRedraw();
}

void Viewer::damagePixels(const Rect& pixels) {
    if (!everything_) {
        const Point from = {(pixels.minX() - origin_.x) / scale_ + bounds_.minX(),
                            (pixels.minY() - origin_.y) / scale_ + bounds_.minY()};
        dirty_.push_back({from.x, from.y, pixels.width() / scale_, pixels.height() / scale_});
    }
    scheduleRedraw();
}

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

void Viewer::paint(cairo_t* cr, const Rect& area) const {
    cairo_save(cr);
    cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
    cairo_clip(cr);
    cairo_set_source_rgb(cr, ((kLetterbox >> 16) & 0xFF) / 255.0, ((kLetterbox >> 8) & 0xFF) / 255.0,
                         (kLetterbox & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_translate(cr, origin_.x, origin_.y);
    cairo_scale(cr, scale_, scale_);
    cairo_translate(cr, -bounds_.minX(), -bounds_.minY());
    DesktopRenderer::drawDesktop(cr, desktop_);
    DesktopRenderer::drawPointer(cr, desktop_.hid().pointer());
    cairo_restore(cr);
}

void Viewer::redraw() {
    redrawScheduled_ = false;
    const Point pointer = desktop_.hid().pointer();
    if (pointer != drawnPointer_ && !everything_) {
        dirty_.push_back(DesktopRenderer::pointerArea(drawnPointer_));
        dirty_.push_back(DesktopRenderer::pointerArea(pointer));
    }
    if (!everything_ && dirty_.empty())
        return;
    // The areas in whole pixels of the window.
    std::vector<SDL_Rect> rects;
    if (everything_) {
        rects.push_back({0, 0, pixelWidth_, pixelHeight_});
    } else {
        for (const Rect& r : dirty_) {
            const double x0 = std::floor(origin_.x + (r.minX() - bounds_.minX()) * scale_) - 1;
            const double y0 = std::floor(origin_.y + (r.minY() - bounds_.minY()) * scale_) - 1;
            const double x1 = std::ceil(origin_.x + (r.maxX() - bounds_.minX()) * scale_) + 1;
            const double y1 = std::ceil(origin_.y + (r.maxY() - bounds_.minY()) * scale_) + 1;
            const int left = static_cast<int>(std::clamp(x0, 0.0, double(pixelWidth_)));
            const int top = static_cast<int>(std::clamp(y0, 0.0, double(pixelHeight_)));
            const int right = static_cast<int>(std::clamp(x1, 0.0, double(pixelWidth_)));
            const int bottom = static_cast<int>(std::clamp(y1, 0.0, double(pixelHeight_)));
            if (right > left && bottom > top)
                rects.push_back({left, top, right - left, bottom - top});
        }
    }
    dirty_.clear();
    everything_ = false;
    drawnPointer_ = pointer;
    if (rects.empty())
        return;
    cairo_t* cr = cairo_create(canvas_);
    desktop_.caretBlink().beginLivePaint();
    for (const SDL_Rect& r : rects) {
        paint(cr, {double(r.x), double(r.y), double(r.w), double(r.h)});
        pixelsRedrawn_ += static_cast<uint64_t>(r.w) * r.h;
    }
    desktop_.caretBlink().endLivePaint();
    cairo_destroy(cr);
    cairo_surface_flush(canvas_);
    ++redraws_;
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen)
        return;
    for (SDL_Rect r : rects)
        SDL_BlitSurface(canvasSurface_, &r, screen, &r);
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    // Drawing talks to the display, which may have queued events meanwhile.
    pump();
}

bool Viewer::writeExpectedPicture(const std::string& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    cairo_t* cr = cairo_create(surface);
    paint(cr, {0, 0, double(pixelWidth_), double(pixelHeight_)});
    cairo_destroy(cr);
    // Written beside and renamed, so that a reader never sees half a picture.
    const std::string partial = path + ".part";
    bool ok = cairo_surface_write_to_png(surface, partial.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    ok = ok && std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(partial.c_str());
    return ok;
}

Point Viewer::toPoints(int x, int y) const {
    const double px = x * unitsToPixels_, py = y * unitsToPixels_;
    const double sx = (px - origin_.x) / scale_ + bounds_.minX();
    const double sy = (py - origin_.y) / scale_ + bounds_.minY();
    return {std::clamp(std::floor(sx), bounds_.minX(), bounds_.maxX() - 1),
            std::clamp(std::floor(sy), bounds_.minY(), bounds_.maxY() - 1)};
}

void Viewer::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

void Viewer::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            if (options_.closed)
                options_.closed();
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    if (options_.closed)
                        options_.closed();
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    layOut();
                    scheduleRedraw();
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                    everything_ = true;
                    scheduleRedraw();
                    return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
                    input_->releaseAll();
                    return;
                default:
                    return;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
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
