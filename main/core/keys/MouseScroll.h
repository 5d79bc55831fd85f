#pragma once

#include "main/core/keys/InputEnvironment.h"
#include "platform/Clock.h"
#include "platform/Events.h"

namespace cv {

// Reverses a real mouse wheel while natural scrolling is on, so the wheel scrolls the Windows
// way and the trackpad keeps natural scrolling.
class MouseScroll {
  public:
    // How long a read of the natural-scrolling setting is trusted.
    static constexpr double recheckAfter = 5;

    // Trackpads and gesture mice always report a phase; a wheel never does.
    static bool isMouseWheel(const mac::Event& event);
    static void flip(mac::Event& event);

    bool naturalScrolling(mac::Date now, InputEnvironment& env);
    // Flips a mouse wheel's scroll (the dispatcher passes no other) when the fix applies.
    void adjust(mac::Event& event, mac::Date now, InputEnvironment& env);

  private:
    bool cachedNatural_ = true;
    mac::Date checkedAt_{-1e18};
};

}  // namespace cv
