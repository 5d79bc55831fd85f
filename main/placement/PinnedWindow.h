#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Accessibility.h"
#include "platform/DispatchQueue.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"
#include "platform/WindowCapture.h"
#include "platform/Workspace.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Window.h"

namespace cv {

class PinView;

// One window pinned by keep on top: a floating panel laid over the real window, grown by the
// border on every side, that draws the border and, while other windows cover the real one, a
// copy of it from a capture stream of that window. The stream runs for the pin's whole life,
// slowly while the copy is hidden so that a recent picture is ready. The panel lets the mouse
// through while it shows only the border; while it shows the copy a click or scroll hides the
// copy, brings the real window forward and replays the input on it. Main thread only; made with
// `make`.
class PinnedWindow : public std::enable_shared_from_this<PinnedWindow> {
  public:
    static constexpr double hiddenRate = 2;
    static constexpr double shownRate = 10;
    static constexpr double resizeSlack = 2;
    static constexpr double raisingPeriod = 0.6;
    static constexpr double clickDelay = 0.15;
    static constexpr double scrollDelay = 0.12;
    static constexpr double secondActivation = 0.12;

    static std::shared_ptr<PinnedWindow> make(mac::AXElement element, uint32_t windowID,
                                              mac::RunningApplication app, mac::RunLoop& loop);
    PinnedWindow(mac::AXElement element, uint32_t windowID, mac::RunningApplication app, mac::RunLoop& loop);
    ~PinnedWindow();
    PinnedWindow(const PinnedWindow&) = delete;
    PinnedWindow& operator=(const PinnedWindow&) = delete;

    // Places the panel over the window, keeps the stream running at the window's size and
    // shows the copy while `covered` holds (not within the raising period, not before a picture).
    void update(const mac::Rect& frame, bool covered);
    // Moves the panel without touching the copy.
    void move(const mac::Rect& frame);
    void hide();
    // Ends the pin for good: panel and stream go.
    void close();
    // Takes the current border options.
    void styleChanged();

    const mac::AXElement element;
    const uint32_t windowID;
    const mac::RunningApplication app;

    bool showingCopy() const { return showingCopy_; }
    bool isVisible() const { return visible_; }
    const mac::Rect& frame() const { return frame_; }
    uint64_t framesDelivered() const { return framesDelivered_; }
    uint64_t scrollsPassed() const { return scrollsPassed_; }
    mac::Window& panel() const { return *panel_; }
    PinView& view() const { return *view_; }
    bool hasStream() const { return stream_ != nullptr; }
    mac::Size streamSize() const { return streamSize_; }
    // Bumped at every change of the stream's configuration; for tests.
    int reconfigurations() const { return reconfigurations_; }
    // The stream's configuration for a window of `size` points at `scale`.
    static mac::StreamConfiguration configuration(mac::Size size, double scale, double fps);

  private:
    void startOrResizeStream();
    void streamReady(std::shared_ptr<mac::WindowStream> stream);
    void setFrameRate(double fps);
    double panelScale() const;
    void showReal();
    void activateRealWindow();
    void bringForward();
    void passScroll(const mac::MouseEvent& event);
    void received(mac::Bitmap pixels);

    mac::RunLoop& loop_;
    // Declared before the stream so that it outlives it.
    mac::DispatchQueue queue_{"com.corvalen.keep-on-top"};
    std::shared_ptr<mac::Window> panel_;
    std::shared_ptr<PinView> view_;
    std::shared_ptr<mac::WindowStream> stream_;
    mac::Size streamSize_;
    bool starting_ = false;
    bool closed_ = false;
    bool showingCopy_ = false;
    mac::Rect frame_;
    bool visible_ = false;
    mac::Date raisingUntil_{};
    uint64_t framesDelivered_ = 0;
    bool hasPicture_ = false;
    uint64_t scrollsPassed_ = 0;
    int reconfigurations_ = 0;
};

}  // namespace cv
