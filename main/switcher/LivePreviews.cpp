/*
 * Runs a capture stream for each of the first few windows and hands every complete frame, with the
 * window's index, to the owner's handler. start picks the windows and asks for the shareable ones,
 * startNext then opens the streams one by one, and frames go from the capture queue through the
 * run loop to deliver. Stopping is final: stopped_ is checked at each step and not cleared here,
 * so an instance serves one start.
 */
#include "main/switcher/LivePreviews.h"

#include <algorithm>

#include "main/core/app/BreakTable.h"
#include "platform/Preferences.h"

namespace cv {

std::shared_ptr<LivePreviews> LivePreviews::make(mac::RunLoop& loop) {
    return std::make_shared<LivePreviews>(loop);
}

LivePreviews::LivePreviews(mac::RunLoop& loop) : loop_(loop) {}

LivePreviews::~LivePreviews() {
    for (auto& stream : streams_)
        stream->stop();
    streams_.clear();
}

// On unless the preference has been stored as off.
bool LivePreviews::enabled() {
    return mac::Preferences::standard().boolean(enabledKey).value_or(true);
}

void LivePreviews::setEnabled(bool on) {
    mac::Preferences::standard().set(enabledKey, mac::PrefValue(on));
}

void LivePreviews::start(const std::vector<SwitchableWindow>& windows, mac::Size size, FrameHandler onFrame) {
    if (stopped_ || (!enabled() && !BreakTable::isBroken(FeatureBreak::livePreviewsOff)) ||
        !WindowPreviews::permitted())
        return;
    onFrame_ = std::move(onFrame);
    std::vector<Pair> pairs;
    // The original index is kept because skipped windows leave gaps: with the second of three
    // minimised, the pairs carry 0 and 2. Skipped windows do not count towards maxLive.
    for (size_t i = 0; i < windows.size() && pairs.size() < maxLive; ++i)
        if (windows[i].windowID && !windows[i].minimised)
            pairs.push_back({i, *windows[i].windowID});
    if (pairs.empty())
        return;
    // The starting work holds the instance until it has handled its last window.
    auto self = shared_from_this();
    mac::WindowCapture::shareableWindows(
        true, true, [self, pairs, size](std::optional<std::vector<mac::ShareableWindow>> content) {
            if (!content)
                return;
            self->loop_.async([self, pairs, size, content = std::move(*content)]() mutable {
                self->startNext(pairs, 0, std::move(content), size);
            });
        });
}

// Sets up the streams one after another on the main thread, so the first window in the owner's
// order starts moving first and a `stop` between two steps ends the work.
void LivePreviews::startNext(std::vector<Pair> pairs, size_t next, std::vector<mac::ShareableWindow> content,
                             mac::Size size) {
    if (stopped_)
        return;
    for (; next < pairs.size(); ++next) {
        const Pair pair = pairs[next];
        auto found = std::find_if(content.begin(), content.end(),
                                  [&](const mac::ShareableWindow& w) { return w.number == pair.number; });
        // A window of no width or height has nothing to show; it gets no stream.
        if (found == content.end() || found->frame.width() <= 0 || found->frame.height() <= 0)
            continue;
        auto [width, height] = streamSize(found->frame.size, size);
        mac::StreamConfiguration config;
        config.width = width;
        config.height = height;
        config.minimumFrameInterval = 1.0 / framesPerSecond;
        config.queueDepth = queueDepth;
        config.showsCursor = false;
        // Each stream gets its own key, by which deliver finds the window's index.
        const uint64_t key = nextKey_++;
        // The stream is held by this object, so a strong pointer in its handler would form a
        // cycle. The plain loop pointer requires the run loop to outlive the captures.
        std::weak_ptr<LivePreviews> weak = weak_from_this();
        mac::RunLoop* loop = &loop_;
        auto stream = mac::WindowStream::create(
            pair.number, config, queue_, [weak, key, loop](const mac::CaptureFrame& frame) {
                // On the capture queue: only complete frames carry a new picture.
                if (frame.status != mac::FrameStatus::complete || frame.image.isEmpty())
                    return;
                auto picture = std::make_shared<const mac::Picture>(frame.image);
                // The handler and the index map are used on the run loop's thread, so the frame
                // crosses over before either is touched.
                loop->async([weak, key, picture] {
                    if (auto self = weak.lock())
                        self->deliver(key, picture);
                });
            });
        if (!stream)
            continue;
        streams_.push_back(stream);
        indexFor_[key] = pair.index;
        auto self = shared_from_this();
        // The result is ignored, so a stream that fails to start does not keep the later windows
        // from getting theirs.
        stream->start([self, stream, pairs, next, content, size](bool) mutable {
            self->loop_.async(
                [self, stream, pairs = std::move(pairs), next, content = std::move(content), size] {
                    // A stop that came while this capture was starting ends it now.
                    if (self->stopped_) {
                        stream->stop();
                        return;
                    }
                    self->startNext(pairs, next + 1, content, size);
                });
        });
        return;
    }
}

void LivePreviews::deliver(uint64_t streamKey, const WindowPicture& picture) {
    if (stopped_)
        return;
    auto it = indexFor_.find(streamKey);
    if (it == indexFor_.end())
        return;
    ++framesDelivered_;
    if (onFrame_ && !BreakTable::isBroken(FeatureBreak::livePreviews))
        onFrame_(it->second, picture);
}

// The handler is dropped first, and deliver refuses frames already queued. A stream still starting
// is stopped here and again when its start completes.
void LivePreviews::stop() {
    stopped_ = true;
    onFrame_ = nullptr;
    auto streams = std::move(streams_);
    streams_.clear();
    for (auto& stream : streams)
        stream->stop();
}

}  // namespace cv
