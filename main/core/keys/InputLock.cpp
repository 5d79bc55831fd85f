/*
 * Recognises marked events by their source user data alone; the event type plays no part in the
 * answer.
 */
#include "main/core/keys/InputLock.h"

#include "main/core/keys/PostedEvents.h"

namespace cv {

bool InputLock::blocks(mac::EventType, const mac::Event& event) const {
    if (!on)
        return false;
    const int64_t mark = event.integerValue(mac::EventField::sourceUserData);
    return mark != selfMadeMark && mark != ownKeystrokeMark && mark != passedScrollMark;
}

}  // namespace cv
