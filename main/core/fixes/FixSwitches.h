#pragma once

#include <array>
#include <functional>
#include <vector>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Fix.h"
#include "main/core/fixes/FixGate.h"
#include "main/core/fixes/FixSwitchListener.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

namespace cv {

// The switches of the fixes, and whether a fix may act now. The switches and the end of a pause
// are held in memory, in the gate the event taps read, and changed when they change; `reload`
// reads them again after the preferences were changed from outside.
class FixSwitches {
  public:
    // A fix whose switch lives in another program's preferences (Finder's): read and written
    // through the feature that owns them.
    struct External {
        std::function<bool()> read;
        std::function<void(bool on)> write;
    };

    FixSwitches(mac::Preferences defaults, const ExcludedApps& excluded);
    FixSwitches(const FixSwitches&) = delete;
    FixSwitches& operator=(const FixSwitches&) = delete;

    // The fix's switch: the Boolean stored under its raw value, or its initial state when none
    // is stored; for a fix with an external switch, that switch read afresh.
    bool isSwitchedOn(Fix fix) const { return gate_.isSwitchedOn(fix); }
    // Whether a fix may act now for the frontmost application: switched on, not paused, and the
    // frontmost application not excluded.
    bool isOn(Fix fix) const { return gate_.isOn(fix); }
    bool isOn(Fix fix, mac::Date now) const { return gate_.isOn(fix, now); }
    // Whether a pause is in force at `now`.
    bool isPaused(mac::Date now) const { return gate_.isPaused(now); }
    // What the event taps read; it follows every change made here.
    const FixGate& gate() const { return gate_; }

    // The one way to switch a fix: stores the switch (or writes the external one) and tells the
    // listeners.
    void setOn(Fix fix, bool on);

    // After the switch of `fix` was stored by a write of the whole domain: reads it again and
    // tells the listeners.
    void storedElsewhere(Fix fix);
    // Whether the fix's switch lives in another program's preferences.
    bool isExternal(Fix fix) const { return gate_.isExternal(fix); }

    void addListener(FixSwitchListener& listener) { listeners_.push_back(&listener); }
    void provide(Fix fix, External external) {
        gate_.setExternal(fix, std::move(external.read));
        externalWrites_[fix.index()] = std::move(external.write);
    }

    // Reads every switch and the pause again.
    void reload();

  private:
    void readPause();

    mac::Preferences defaults_;
    FixGate gate_;
    std::array<std::function<void(bool on)>, Fix::count> externalWrites_;
    std::vector<FixSwitchListener*> listeners_;
    mac::NotificationObserver pauseObserver_;
};

}  // namespace cv
