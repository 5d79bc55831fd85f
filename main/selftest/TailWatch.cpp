/*
 * Records the self-test's own events at the end of the session's event stream; the tap's callback
 * appends to a vector it shares with the methods that count and read.
 */
#include "main/selftest/TailWatch.h"

#include <algorithm>

#include "main/core/keys/PostedEvents.h"

namespace cv {

TailWatch::TailWatch(mac::EventMask mask) {
    tap_ = mac::EventTap::create(
        mac::TapPlacement::tailAppend, mac::TapKind::listenOnly, mask,
        [seen = seen_](mac::EventType type, const mac::Event& event) -> std::optional<mac::Event> {
            // Events without the self-made mark, such as the user's own typing meanwhile, stay out
            // of the record.
            if (event.userData() == selfMadeMark)
                seen->push_back({type, event.keyCode(), event.flags(),
                                 event.integerValue(mac::EventField::scrollDeltaAxis1)});
            return event;
        });
}

TailWatch::~TailWatch() {
    if (tap_)
        tap_->invalidate();
}

size_t TailWatch::count(mac::EventType type) const {
    return static_cast<size_t>(
        std::count_if(seen_->begin(), seen_->end(), [type](const Seen& s) { return s.type == type; }));
}

}  // namespace cv
