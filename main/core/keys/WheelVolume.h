#pragma once

#include <cstdint>

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/InputEnvironment.h"
#include "platform/Clock.h"
#include "platform/Events.h"

namespace cv {

// The mouse wheel as a volume control over the menu bar, or anywhere with Control+Option held.
class WheelVolume {
  public:
    static constexpr double pauseResets = 0.4;
    static constexpr double stepInterval = 0.065;
    // Points of smooth scrolling that count as one line.
    static constexpr double pointsPerLine = 25;

    // A mouse wheel's scroll (the dispatcher passes no other). False tells the dispatcher to
    // drop the event: every scroll that controls the volume is dropped, step or no step. Every
    // wheel scroll of the session is asked, so the modifier test is inline.
    bool handle(const mac::Event& event, mac::Date now, InputEnvironment& env) {
        using namespace Flag;
        const uint64_t mods = heldModifiers(event.flags());
        const bool anywhere = mods == (control | option) || mods == (shift | control | option);
        const bool mayBeOverBar = !anywhere && (mods == 0 || mods == (shift | option));
        if (!anywhere && !mayBeOverBar)
            return true;
        // Most scrolls happen away from the menu bar: that is asked before the switch.
        if ((!anywhere && !env.isOverMenuBar(event.location())) || !env.isOn(Fix::wheelVolume))
            return true;
        turn(event, now, mods & shift, env);
        return false;
    }

    // True for a delta (lines, or a sum of them) that means "up", given the device's direction.
    // The one copy of the rule: the handler steps by it.
    static bool wheelMovedUp(double delta, bool inverted);
    // Posts one press of the keyboard's volume key; `fine` gives quarter steps.
    static void pressVolumeKey(bool up, bool fine);

  private:
    // Adds the scroll to the turn under way and steps the volume when it makes a line.
    void turn(const mac::Event& event, mac::Date now, bool fine, InputEnvironment& env);

    double accumulated_ = 0;
    mac::Date lastScroll_{-1e18};
    mac::Date lastStep_{-1e18};
};

}  // namespace cv
