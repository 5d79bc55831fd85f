#include "main/selftest/InputLock.h"

#include "main/core/keys/PostedEvents.h"
#include "main/placement/KeepOnTop.h"

namespace cv {

bool selfTestStopped = false;

namespace InputLock {

bool on = false;

bool blocks(mac::EventType, const mac::Event& event) {
    if (!on)
        return false;
    const int64_t mark = event.integerValue(mac::EventField::sourceUserData);
    return mark != selfMadeMark && mark != ownKeystrokeMark && mark != KeepOnTop::passedScrollMark;
}

}  // namespace InputLock

}  // namespace cv
