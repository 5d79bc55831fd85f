/*
 * Holds the calls that `adjust` makes only when a burst or the cached setting has run out.
 */
#include "main/core/keys/MouseScroll.h"

namespace cv {

void MouseScroll::offer(mac::Date now, InputEnvironment& env) {
    offered_ = now;
    env.used(Fix::mouseScroll, now, countBurst);
}

void MouseScroll::recheck(mac::Date now, InputEnvironment& env) {
    checkedAt_ = now;
    cachedNatural_ = env.readNaturalScrolling();
}

}  // namespace cv
