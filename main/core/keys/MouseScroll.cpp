#include "main/core/keys/MouseScroll.h"

namespace cv {

using F = mac::EventField;

bool MouseScroll::isMouseWheel(const mac::Event& event) {
    return event.integerValue(F::scrollPhase) == 0 && event.integerValue(F::scrollMomentumPhase) == 0;
}

void MouseScroll::flip(mac::Event& event) {
    // Written out field by field: each scroll of a wheel comes through here.
    auto negateInteger = [&event](F f) { event.setIntegerValue(f, -event.integerValue(f)); };
    auto negateDouble = [&event](F f) { event.setDoubleValue(f, -event.doubleValue(f)); };
    negateInteger(F::scrollDeltaAxis1);
    negateInteger(F::scrollDeltaAxis2);
    negateInteger(F::scrollPointDeltaAxis1);
    negateInteger(F::scrollPointDeltaAxis2);
    negateDouble(F::scrollFixedPtDeltaAxis1);
    negateDouble(F::scrollFixedPtDeltaAxis2);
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
    env.used(Fix::mouseScroll, now, 2);
}

}  // namespace cv
