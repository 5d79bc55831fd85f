#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Fix.h"
#include "main/core/fixes/FixSwitchListener.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

namespace cv {

// The switches of the fixes, and whether a fix may act now. The switches and the end of a pause
// are held in memory and changed when they change, so the event tap reads them in a few
// nanoseconds; `reload` reads them again after the preferences were changed from outside.
class FixSwitches {
  public:
    // A fix whose switch lives in another program's preferences (Finder's): read and written
    // through the feature that owns them.
    struct External {
        std::function<bool()> read;
        std::function<void(bool on)> write;
    };

    FixSwitches(mac::Preferences defaults, ExcludedApps& excluded);
    FixSwitches(const FixSwitches&) = delete;
    FixSwitches& operator=(const FixSwitches&) = delete;

    // The fix's switch: the Boolean stored under its raw value, or its initial state when none
    // is stored; for a fix with an external switch, that switch read afresh.
    bool isSwitchedOn(Fix fix) const {
        const size_t i = fix.index();
        return external_[i] ? externalSwitches_[i].read() : switchedOn_[i];
    }
    // Whether a fix may act now for the frontmost application: switched on, not paused, and the
    // frontmost application not excluded.
    bool isOn(Fix fix) const {
        return isSwitchedOn(fix) && !(pausedUntil_ && pausedNow()) && !excluded_.frontIsExcluded();
    }
    bool isOn(Fix fix, mac::Date now) const {
        return isSwitchedOn(fix) && !isPaused(now) && !excluded_.frontIsExcluded();
    }
    // Whether a pause is in force at `now`.
    bool isPaused(mac::Date now) const { return pausedUntil_ && now < *pausedUntil_; }

    // The one way to switch a fix: stores the switch (or writes the external one) and tells the
    // listeners.
    void setOn(Fix fix, bool on);

    // After the switch of `fix` was stored by a write of the whole domain: reads it again and
    // tells the listeners.
    void storedElsewhere(Fix fix);
    // Whether the fix's switch lives in another program's preferences.
    bool isExternal(Fix fix) const { return external_[fix.index()]; }

    void addListener(FixSwitchListener& listener) { listeners_.push_back(&listener); }
    void provide(Fix fix, External external) {
        external_[fix.index()] = static_cast<bool>(external.read);
        externalSwitches_[fix.index()] = std::move(external);
    }

    // Reads every switch and the pause again.
    void reload();

  private:
    void readPause();
    // Whether the pause held is in force now (reads the clock; asked only while one is held).
    bool pausedNow() const;

    mac::Preferences defaults_;
    ExcludedApps& excluded_;
    // What the tap reads on every event, side by side.
    std::array<bool, Fix::count> switchedOn_{};
    std::array<bool, Fix::count> external_{};
    std::optional<mac::Date> pausedUntil_;
    std::array<External, Fix::count> externalSwitches_;
    std::vector<FixSwitchListener*> listeners_;
    mac::NotificationObserver pauseObserver_;
};

}  // namespace cv
