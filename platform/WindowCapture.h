#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

namespace mac {

// The Screen Recording permission.
namespace ScreenCaptureAccess {
// Whether the permission is granted right now; never prompts.
bool preflight();
// Asks for the permission. Answers true when it is granted; false when it was refused before
// or the system is asking the user now (the answer then takes effect after a relaunch).
bool request();
}  // namespace ScreenCaptureAccess

// A window that can be captured.
struct ShareableWindow {
    uint32_t number = 0;
    int32_t ownerPid = 0;
    std::string title;
    // In points, window-server coordinates.
    Rect frame;
    bool isOnScreen = false;
};

// What a stream frame tells.
enum class FrameStatus { complete, idle, blank, suspended, started, stopped };

struct CaptureFrame {
    FrameStatus status = FrameStatus::complete;
    Image image;
};

// Stills and streams of single windows. Completions and frames arrive on background queues,
// never on the main thread; callers hand results back with `RunLoop::main().async`.
class WindowCapture {
  public:
    // The windows that can be captured; nothing without the Screen Recording permission.
    static void shareableWindows(bool onScreenOnly, bool excludeDesktopWindows,
                                 std::function<void(std::optional<std::vector<ShareableWindow>>)> done);
    // One picture of one window on its own, `width` × `height` pixels. Nothing when the window
    // does not exist or the permission is missing. A minimised window gives a blank picture.
    static void still(uint32_t windowNumber, int width, int height,
                      std::function<void(std::optional<Image>)> done);
    // A picture of one of the application's own windows at its own bounds, taken at once on the
    // main thread; needs no permission. Nothing when the window does not exist.
    static std::optional<Image> ownWindowImage(uint32_t windowNumber);
};

struct StreamConfiguration {
    int width = 1;
    int height = 1;
    // The shortest time between two frames, in seconds.
    double minimumFrameInterval = 1.0 / 60;
    // How many frames may be on their way to the output at once; more are not sent.
    int queueDepth = 3;
    bool showsCursor = false;
};

// A stream of pictures of one window. Frames come on `queue` when the window's content changed;
// a minimised window sends a blank frame.
class WindowStream {
  public:
    using FrameHandler = std::function<void(const CaptureFrame&)>;

    // Nothing when the window cannot be captured (no such window, no permission).
    static std::shared_ptr<WindowStream> create(uint32_t windowNumber, const StreamConfiguration& config,
                                                DispatchQueue& queue, FrameHandler handler);
    ~WindowStream();
    WindowStream(const WindowStream&) = delete;
    WindowStream& operator=(const WindowStream&) = delete;

    // Completions run on a background queue with true on success.
    void start(std::function<void(bool)> done = {});
    void stop(std::function<void(bool)> done = {});
    void update(const StreamConfiguration& config);
    uint32_t windowNumber() const;

    struct State;
    explicit WindowStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

  private:
    std::shared_ptr<State> state_;
};

}  // namespace mac
