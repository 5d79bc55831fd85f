#pragma once

#include <optional>

#include "main/core/app/BreakTable.h"
#include "main/core/keys/InputEnvironment.h"
#include "platform/Clock.h"
#include "platform/Events.h"

namespace cv {

// Reverses a real mouse wheel while natural scrolling is on, so the wheel scrolls the Windows
// way and the trackpad keeps natural scrolling. Every scroll of the session passes here, so the
// per-event tests and the flip are inline.
class MouseScroll {
  public:
    // How long a read of the natural-scrolling setting is trusted.
    static constexpr double recheckAfter = 5;
    // One use is counted per this many seconds of scrolling.
    static constexpr double countBurst = 2;

    // Trackpads and gesture mice always report a phase; a wheel never does.
    static bool isMouseWheel(const mac::Event& event) {
        using F = mac::EventField;
        return event.integerValue(F::scrollPhase) == 0 && event.integerValue(F::scrollMomentumPhase) == 0;
    }
    // Negates both axes in every unit an application may read: lines, points and fixed-point
    // lines. The point and fixed-point deltas are negated as the fractions they are.
    static void flip(mac::Event& event) {
        using F = mac::EventField;
        // Written out field by field: a loop over the fields is not unrolled.
        event.setIntegerValue(F::scrollDeltaAxis1, -event.integerValue(F::scrollDeltaAxis1));
        event.setIntegerValue(F::scrollDeltaAxis2, -event.integerValue(F::scrollDeltaAxis2));
        event.setDoubleValue(F::scrollPointDeltaAxis1, -event.doubleValue(F::scrollPointDeltaAxis1));
        event.setDoubleValue(F::scrollPointDeltaAxis2, -event.doubleValue(F::scrollPointDeltaAxis2));
        event.setDoubleValue(F::scrollFixedPtDeltaAxis1, -event.doubleValue(F::scrollFixedPtDeltaAxis1));
        event.setDoubleValue(F::scrollFixedPtDeltaAxis2, -event.doubleValue(F::scrollFixedPtDeltaAxis2));
    }

    bool naturalScrolling(mac::Date now, InputEnvironment& env) {
        if (now - checkedAt_ > recheckAfter)
            recheck(now, env);
        return cachedNatural_;
    }
    // Flips a mouse wheel's scroll (the dispatcher passes no other) when the fix applies.
    void adjust(mac::Event& event, mac::Date now, InputEnvironment& env) {
        if (!env.isOn(Fix::mouseScroll) || !naturalScrolling(now, env))
            return;
        if (!BreakTable::isBroken(FeatureBreak::scrollReversal))
            flip(event);
        // The use counter keeps one use per burst of scrolling. The scrolls it would ignore are
        // not offered to it, so a scroll within a burst makes no call.
        if (offered_ && now - *offered_ < countBurst)
            return;
        offer(now, env);
    }

  private:
    void recheck(mac::Date now, InputEnvironment& env);
    void offer(mac::Date now, InputEnvironment& env);

    bool cachedNatural_ = true;
    mac::Date checkedAt_{-1e18};
    // When a use was last offered to the counter.
    std::optional<mac::Date> offered_;
};

}  // namespace cv
