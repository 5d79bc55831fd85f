#include "main/core/keys/MouseScroll.h"

namespace cv {

using F = mac::EventField;

bool MouseScroll::isMouseWheel(const mac::Event& event) {
    return event.integerValue(F::scrollPhase) == 0 && event.integerValue(F::scrollMomentumPhase) == 0;
}

void MouseScroll::flip(mac::Event& event) {
    for (F f : {F::scrollDeltaAxis1, F::scrollDeltaAxis2, F::scrollPointDeltaAxis1, F::scrollPointDeltaAxis2})
        event.setIntegerValue(f, -event.integerValue(f));
    for (F f : {F::scrollFixedPtDeltaAxis1, F::scrollFixedPtDeltaAxis2})
        event.setDoubleValue(f, -event.doubleValue(f));
}

bool MouseScroll::naturalScrolling(mac::Date now, InputEnvironment& env) {
    if (now - checkedAt_ > recheckAfter) {
        checkedAt_ = now;
        cachedNatural_ = env.readNaturalScrolling();
    }
    return cachedNatural_;
}

void MouseScroll::adjust(mac::Event& event, mac::Date now, InputEnvironment& env) {
    if (!env.isOn(Fix::mouseScroll) || !naturalScrolling(now, env))
        return;
    flip(event);
    env.used(Fix::mouseScroll, 2);
}

}  // namespace cv
