#include "main/core/keys/MouseScroll.h"

#include "main/core/app/BreakTable.h"

namespace cv {

void MouseScroll::adjust(mac::Event& event, mac::Date now, InputEnvironment& env) {
    if (!env.isOn(Fix::mouseScroll) || !naturalScrolling(now, env))
        return;
    if (!BreakTable::isBroken(FeatureBreak::scrollReversal))
        flip(event);
    // The use counter keeps one use per burst of scrolling. The scrolls it would ignore are not
    // offered to it, so a scroll within a burst makes no call.
    if (offered_ && now - *offered_ < countBurst)
        return;
    offered_ = now;
    env.used(Fix::mouseScroll, now, countBurst);
}

void MouseScroll::recheck(mac::Date now, InputEnvironment& env) {
    checkedAt_ = now;
    cachedNatural_ = env.readNaturalScrolling();
}

}  // namespace cv
