#pragma once

#include <memory>

#include "platform/EventTap.h"

namespace cv {

class EventDispatcher;

// The active tap at the head of the session's event stream and the listen-only tap at its tail,
// both handing their events to the dispatcher. Absent until `start` succeeds; removed when this
// goes.
class EventTaps {
  public:
    explicit EventTaps(EventDispatcher& dispatcher) : dispatcher_(dispatcher) {}
    ~EventTaps() { stop(); }
    EventTaps(const EventTaps&) = delete;
    EventTaps& operator=(const EventTaps&) = delete;

    // The events each tap sees.
    static mac::EventMask activeTapMask();
    static mac::EventMask listenTapMask();

    // Installs both taps on the main run loop. False when Accessibility is not granted or the
    // active tap cannot be made. Each tap turns itself on again when the system disabled it.
    bool start();
    void stop();
    bool installed() const { return active_ != nullptr; }
    mac::EventTap* active() const { return active_.get(); }
    mac::EventTap* listening() const { return listen_.get(); }

  private:
    EventDispatcher& dispatcher_;
    std::shared_ptr<mac::EventTap> active_;
    std::shared_ptr<mac::EventTap> listen_;
};

}  // namespace cv
