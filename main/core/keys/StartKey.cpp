/*
 * Times Command from press to release and queues Command+Space when the tap was short and no other
 * modifier was held.
 */
#include "main/core/keys/StartKey.h"

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"

namespace cv {

void StartKey::trackCommandTap(int64_t code, uint64_t flags, mac::Date now, InputEnvironment& env) {
    if ((code != mac::KeyCode::leftCommand && code != mac::KeyCode::rightCommand) ||
        !env.isOn(Fix::startKey)) {
        clear();
        return;
    }
    const uint64_t held = flags & (modifierMask | Flag::secondaryFn);
    // Command down alone starts the clock; Command with Shift falls through and clears it.
    if (held == Flag::command) {
        commandTapStart_ = now;
        return;
    }
    // Pressed at 10.0 and released at 10.3 counts; a release at 10.5 does not.
    const bool tapped = held == 0 && commandTapStart_ && now - *commandTapStart_ < tapLimit;
    clear();
    if (tapped) {
        env.queue([] { postKeystroke(mac::KeyCode::space, Flag::command); });
        env.used(Fix::startKey, now);
    }
}

}  // namespace cv
