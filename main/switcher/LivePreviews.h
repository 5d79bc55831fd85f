#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "main/windows/SwitchableWindow.h"
#include "main/windows/WindowPreviews.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/WindowCapture.h"

namespace cv {

// Moving pictures for one showing of one panel: a capture stream for each of the first six
// windows, eight frames a second, scaled to the size the owner asks for, each frame handed to
// the owner on the main thread with the window's index in the owner's list. A stopped instance
// never starts again; the owner makes a fresh one for each showing.
class LivePreviews : public std::enable_shared_from_this<LivePreviews> {
  public:
    static constexpr std::string_view enabledKey = "livePreviews";
    static constexpr size_t maxLive = 6;
    static constexpr int32_t framesPerSecond = 8;
    static constexpr int queueDepth = 3;

    static std::shared_ptr<LivePreviews> make(mac::RunLoop& loop);
    explicit LivePreviews(mac::RunLoop& loop);
    ~LivePreviews();
    LivePreviews(const LivePreviews&) = delete;
    LivePreviews& operator=(const LivePreviews&) = delete;

    // The option "livePreviews": absent, or not a Boolean, reads as true.
    static bool enabled();
    static void setEnabled(bool on);

    using FrameHandler = std::function<void(size_t index, const WindowPicture& picture)>;
    // Starts the streams in the background and returns at once. Nothing starts when the option
    // is off or Screen Recording is not granted.
    void start(const std::vector<SwitchableWindow>& windows, mac::Size size, FrameHandler onFrame);
    // Ends every stream and silences the instance for good; frames already on their way are
    // dropped.
    void stop();

    bool isStopped() const { return stopped_; }
    uint64_t framesDelivered() const { return framesDelivered_; }
    size_t streamCount() const { return streams_.size(); }

    // The stream size for a window of `frame` points inside `size` pixels.
    static std::pair<int, int> streamSize(mac::Size frame, mac::Size size) {
        return WindowPreviews::pictureSize(frame, size);
    }

  private:
    struct Pair {
        size_t index;
        uint32_t number;
    };
    void startNext(std::vector<Pair> pairs, size_t next, std::vector<mac::ShareableWindow> content,
                   mac::Size size);
    void deliver(uint64_t streamKey, const WindowPicture& picture);

    // Declared first so that it is destroyed last, after the streams that feed it.
    mac::DispatchQueue queue_{"com.corvalen.live-previews"};
    mac::RunLoop& loop_;
    std::vector<std::shared_ptr<mac::WindowStream>> streams_;
    std::map<uint64_t, size_t> indexFor_;
    uint64_t nextKey_ = 1;
    FrameHandler onFrame_;
    bool stopped_ = false;
    uint64_t framesDelivered_ = 0;
};

}  // namespace cv
