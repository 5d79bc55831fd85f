#include "main/core/keys/MouseScroll.h"

namespace cv {

void MouseScroll::recheck(mac::Date now, InputEnvironment& env) {
    checkedAt_ = now;
    cachedNatural_ = env.readNaturalScrolling();
}

}  // namespace cv
