#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Fix.h"
#include "platform/Clock.h"

namespace cv {

// Whether each fix may act now, as the event taps read it on every event: the switches, the end
// of a pause and whether the frontmost application is excluded. They are held in memory and set
// when they change (the fix switches keep them), so a read costs a few nanoseconds and no call.
class FixGate {
  public:
    // The fix's switch; for a fix whose switch lives in another program, that switch read afresh.
    bool isSwitchedOn(Fix fix) const {
        const size_t i = fix.index();
        return external_[i] ? externalRead_[i]() : switchedOn_[i];
    }
    // Whether a fix may act now for the frontmost application: switched on, not paused, and the
    // frontmost application not excluded.
    bool isOn(Fix fix) const {
        return isSwitchedOn(fix) && !(pausedUntil_ && pausedNow()) && !frontExcluded();
    }
    bool isOn(Fix fix, mac::Date now) const {
        return isSwitchedOn(fix) && !isPaused(now) && !frontExcluded();
    }
    // Whether a fix may act now on a window of the application `bundle`, whichever application
    // is in front: switched on, not paused, and that application not excluded. The window fixes
    // judge the window they act on this way.
    bool isOnForApp(Fix fix, std::optional<std::string_view> bundle) const {
        return isOnForSomeApp(fix) && !(excluded_ && excluded_->contains(bundle));
    }
    // Switched on and not paused: a window fix may act on the window of some application.
    bool isOnForSomeApp(Fix fix) const { return isSwitchedOn(fix) && !(pausedUntil_ && pausedNow()); }
    // `isOn` when memory alone tells, as it does unless the switch is read afresh or a pause is
    // held; nothing then.
    std::optional<bool> isOnHeld(Fix fix) const {
        const size_t i = fix.index();
        if (external_[i] || pausedUntil_)
            return std::nullopt;
        return switchedOn_[i] && !frontExcluded();
    }
    // Whether a pause is in force at `now`.
    bool isPaused(mac::Date now) const { return pausedUntil_ && pausedAt(now); }
    bool isExternal(Fix fix) const { return external_[fix.index()]; }

    void setSwitchedOn(Fix fix, bool on) { switchedOn_[fix.index()] = on; }
    // The fix's switch is read through `read` from now on; an empty one goes back to the held switch.
    void setExternal(Fix fix, std::function<bool()> read) {
        external_[fix.index()] = static_cast<bool>(read);
        externalRead_[fix.index()] = std::move(read);
    }
    void setPausedUntil(std::optional<mac::Date> until) { pausedUntil_ = until; }
    // The excluded applications, which outlive the gate; none excludes nothing.
    void followExclusions(const ExcludedApps* excluded) { excluded_ = excluded; }

  private:
    // Whether the pause held is in force now (reads the clock; asked only while one is held).
    bool pausedNow() const;
    // Whether the pause held is in force at `now`; asked only while one is held.
    bool pausedAt(mac::Date now) const;
    bool frontExcluded() const { return excluded_ && excluded_->frontIsExcluded(); }

    // What the tap reads on every event, side by side.
    std::array<bool, Fix::count> switchedOn_{};
    std::array<bool, Fix::count> external_{};
    std::optional<mac::Date> pausedUntil_;
    const ExcludedApps* excluded_ = nullptr;
    std::array<std::function<bool()>, Fix::count> externalRead_;
};

}  // namespace cv
