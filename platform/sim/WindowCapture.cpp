/*
 * Takes pictures of simulated windows, once or as a stream of changes. Listings, stills and the
 * stream's timer work read the desktop on the main thread, and their callbacks run on another
 * queue. A stream comes from create, but nothing is sent until start sets a timer whose ticks
 * compare the window with what was last sent. The stream's State is shared with queued work and
 * frames still being handled, so it can outlive the WindowStream.
 */
#include "platform/WindowCapture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/MainThread.h"

namespace mac {

namespace {

// Runs `work` on the main thread: at once there, queued from elsewhere.
void onMain(std::function<void()> work) {
    if (sim::isMainThread())
        work();
    else
        RunLoop::main().async(std::move(work));
}

}  // namespace

namespace ScreenCaptureAccess {

bool preflight() {
    return sim::Desktop::shared().permissions().screenRecording;
}

// Records the request and returns false without waiting for an answer; a later grant shows up in
// the next call.
bool request() {
    auto& p = sim::Desktop::shared().permissions();
    if (p.screenRecording)
        return true;
    p.screenRecordingRequested = true;
    return false;
}

}  // namespace ScreenCaptureAccess

// Without the permission `done` gets nullopt; with it, a list that may be empty, front window
// first as ordered() gives it.
void WindowCapture::shareableWindows(bool onScreenOnly, bool excludeDesktopWindows,
                                     std::function<void(std::optional<std::vector<ShareableWindow>>)> done) {
    onMain([=, done = std::move(done)]() mutable {
        auto& desktop = sim::Desktop::shared();
        std::optional<std::vector<ShareableWindow>> result;
        if (desktop.permissions().screenRecording) {
            result.emplace();
            auto& ws = desktop.windowServer();
            for (const sim::SimWindow* w : ws.ordered()) {
                bool on = ws.isOnScreen(*w);
                if ((onScreenOnly && !on) || (excludeDesktopWindows && w->spec.desktopElement))
                    continue;
                result->push_back({w->number, w->ownerPid, w->spec.title, w->frame, on});
            }
        }
        DispatchQueue::global().async([done = std::move(done), result = std::move(result)] { done(result); });
    });
}

// The window is looked up inside the queued work, since it may close before that runs. nullopt
// stands for a missing window as well as a missing permission.
void WindowCapture::still(uint32_t windowNumber, int width, int height,
                          std::function<void(std::optional<Image>)> done) {
    onMain([=, done = std::move(done)]() mutable {
        auto& desktop = sim::Desktop::shared();
        std::optional<Image> image;
        const sim::SimWindow* w = desktop.windowServer().window(windowNumber);
        if (w && desktop.permissions().screenRecording)
            image = sim::DesktopRenderer::renderWindow(*w, width, height);
        DispatchQueue::global().async([done = std::move(done), image = std::move(image)] { done(image); });
    });
}

// Needs no permission, because only a window of this very process is drawn. Reads the desktop on
// the calling thread.
std::optional<Image> WindowCapture::ownWindowImage(uint32_t windowNumber) {
    auto& desktop = sim::Desktop::shared();
    const sim::SimWindow* w = desktop.windowServer().window(windowNumber);
    if (!w || w->ownerPid != getpid())
        return std::nullopt;
    double scale = 1;
    if (const sim::SimScreen* s = desktop.screen(desktop.windowServer().displayFor(w->frame)))
        scale = s->scale;
    // Pixel sizes are cut, not rounded: 100.3 points at scale 2 make 200.6, hence 200 pixels.
    return sim::DesktopRenderer::renderWindow(*w, static_cast<int>(w->frame.width() * scale),
                                              static_cast<int>(w->frame.height() * scale));
}

// `mutex` guards `config`, which update() writes on its caller's thread. The timer and the record
// of the last frame are touched on the main thread only and need no lock.
struct WindowStream::State : std::enable_shared_from_this<WindowStream::State> {
    uint32_t number = 0;
    std::mutex mutex;
    StreamConfiguration config;
    // Not owned: the queue must outlive the stream and its pending frames.
    DispatchQueue* queue = nullptr;
    FrameHandler handler;
    TimerRef timer;
    // Frames whose handler has not returned yet; raised on the main thread, lowered on the queue.
    std::atomic<int> inFlight{0};
    bool sentOnce = false;
    uint64_t lastVersion = 0;
    bool lastMinimised = false;
    Size lastSize;

    // Looks at the window on each tick and sends a frame when something changed.
    void tick() {
        auto& desktop = sim::Desktop::shared();
        const sim::SimWindow* w = desktop.windowServer().window(number);
        if (!w) {
            stopTimer();
            return;
        }
        StreamConfiguration c;
        {
            std::lock_guard lock(mutex);
            c = config;
        }
        bool changed = !sentOnce || w->contentVersion != lastVersion || w->minimised != lastMinimised ||
                       w->frame.size != lastSize;
        // Returning before the fields below are updated keeps the change pending. With a depth of
        // 2 and two frames unhandled, versions 5 and 6 are passed over, and the first tick with a
        // free slot sends the newest picture. A depth below 1 counts as 1.
        if (!changed || inFlight.load() >= std::max(1, c.queueDepth))
            return;
        sentOnce = true;
        lastVersion = w->contentVersion;
        lastMinimised = w->minimised;
        lastSize = w->frame.size;
        CaptureFrame frame;
        frame.status = w->minimised ? FrameStatus::blank : FrameStatus::complete;
        frame.image = sim::DesktopRenderer::renderWindow(*w, c.width, c.height);
        // Counted before queueing, or the handler's decrement could come first.
        ++inFlight;
        // Keeps the handler alive until it returns, so a frame already queued still arrives after
        // stop().
        auto self = shared_from_this();
        queue->async([self, frame = std::move(frame)] {
            self->handler(frame);
            --self->inFlight;
        });
    }

    void schedule(double interval) {
        // The state owns the timer, so a strong pointer in its callback would be a cycle that
        // keeps both alive.
        std::weak_ptr<State> weak = shared_from_this();
        timer = RunLoop::main().scheduleTimer(
            interval, true,
            [weak](Timer&) {
                if (auto s = weak.lock())
                    s->tick();
            },
            RunLoopMode::common);
    }

    void stopTimer() {
        if (timer)
            timer->invalidate();
        timer.reset();
    }
};

// Returns null without the permission, the window or a handler.
std::shared_ptr<WindowStream> WindowStream::create(uint32_t windowNumber, const StreamConfiguration& config,
                                                   DispatchQueue& queue, FrameHandler handler) {
    auto& desktop = sim::Desktop::shared();
    if (!desktop.permissions().screenRecording || !desktop.windowServer().window(windowNumber) || !handler)
        return nullptr;
    auto state = std::make_shared<State>();
    state->number = windowNumber;
    state->config = config;
    state->queue = &queue;
    state->handler = std::move(handler);
    return std::make_shared<WindowStream>(std::move(state));
}

WindowStream::~WindowStream() {
    // The copy lets the timer be stopped on the main thread after this object is gone.
    auto state = state_;
    onMain([state] { state->stopTimer(); });
}

void WindowStream::start(std::function<void(bool)> done) {
    auto state = state_;
    onMain([state, done = std::move(done)] {
        bool ok = sim::Desktop::shared().windowServer().window(state->number) != nullptr;
        // Starting a running stream keeps its timer and still reports success.
        if (ok && !state->timer) {
            double interval;
            {
                std::lock_guard lock(state->mutex);
                // At most 120 ticks a second: an interval of 0 becomes 1/120, while 1/30 stays.
                interval = std::max(state->config.minimumFrameInterval, 1.0 / 120);
            }
            state->schedule(interval);
            // Sends the first frame now instead of one interval later.
            state->tick();
        }
        if (done)
            DispatchQueue::global().async([done, ok] { done(ok); });
    });
}

void WindowStream::stop(std::function<void(bool)> done) {
    auto state = state_;
    onMain([state, done = std::move(done)] {
        // False also when tick() had already ended the timer because the window closed.
        bool wasRunning = state->timer != nullptr;
        state->stopTimer();
        if (done)
            DispatchQueue::global().async([done, wasRunning] { done(wasRunning); });
    });
}

void WindowStream::update(const StreamConfiguration& config) {
    {
        std::lock_guard lock(state_->mutex);
        state_->config = config;
    }
    auto state = state_;
    const double interval = std::max(config.minimumFrameInterval, 1.0 / 120);
    onMain([state, interval] {
        // Makes the next tick send a frame in the new size even if the window itself has not
        // changed.
        state->sentOnce = false;
        // A running stream takes the new frame rate at once.
        if (state->timer && state->timer->interval() != interval) {
            state->stopTimer();
            state->schedule(interval);
        }
    });
}

uint32_t WindowStream::windowNumber() const {
    return state_->number;
}

}  // namespace mac
