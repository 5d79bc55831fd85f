/*
 * Judges a held pause against the clock, with `BreakTable` able to override the answer.
 */
#include "main/core/fixes/FixGate.h"

#include "main/core/app/BreakTable.h"
#include "platform/RunLoop.h"

namespace cv {

bool FixGate::pausedNow() const {
    return pausedAt(mac::mainLoop().now());
}

// `pausedUntil_` must hold a value; a broken `pause` wins over a broken `pauseEnd`.
bool FixGate::pausedAt(mac::Date now) const {
    return (now < *pausedUntil_ || BreakTable::isBroken(FeatureBreak::pauseEnd)) &&
           !BreakTable::isBroken(FeatureBreak::pause);
}

}  // namespace cv
