#pragma once

namespace cv {

class FixSwitches;

// Keeping the desktop icons in order. This holds only what the core uses of it until the
// feature itself is built.
class DesktopArrange {
  public:
    explicit DesktopArrange(FixSwitches& switches) : switches_(switches) {}

    // The option "desktopAutoArrange": keep the desktop sorted all the time, not only place new
    // icons. False when unset.
    static bool autoArrange();

    // Starts keeping the icons in order when the fix is switched on and no pause is in force;
    // otherwise stops.
    void refresh();
    // Called when the fix is switched on.
    void switchedOn();

    bool running() const { return running_; }

  private:
    FixSwitches& switches_;
    bool running_ = false;
};

}  // namespace cv
