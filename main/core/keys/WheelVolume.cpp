/*
 * Adds wheel movement up in lines and queues one volume key press when a whole line has gathered
 * and the last step is long enough ago. A pause in scrolling discards the unfinished part.
 */
#include "main/core/keys/WheelVolume.h"

#include <cmath>

#include "main/core/app/BreakTable.h"

namespace cv {

using F = mac::EventField;

void WheelVolume::turn(const mac::Event& event, mac::Date now, bool fine, InputEnvironment& env) {
    // Smooth scrolling reports points: three events of 10 points give 0.4 each, and the third
    // brings the sum to 1.2 and makes a step.
    const double amount = event.integerValue(F::scrollIsContinuous) != 0
                              ? event.doubleValue(F::scrollPointDeltaAxis1) / pointsPerLine
                              : static_cast<double>(event.integerValue(F::scrollDeltaAxis1));
    if (now - lastScroll_ > pauseResets)
        accumulated_ = 0;
    lastScroll_ = now;
    accumulated_ += amount;

    // Movement inside the interval stays in the sum and can step later. Opposite turns cancel out.
    if (std::fabs(accumulated_) >= 1 && now - lastStep_ > stepInterval) {
        const bool up = wheelMovedUp(accumulated_, event.directionInvertedFromDevice()) !=
                        BreakTable::isBroken(FeatureBreak::wheelVolumeHandler);
        // The whole sum is spent, so a fast turn worth 3 lines still gives one step.
        accumulated_ = 0;
        lastStep_ = now;
        env.queue([up, fine] { pressVolumeKey(up, fine); });
        env.used(Fix::wheelVolume, now);
    }
}

bool WheelVolume::wheelMovedUp(double delta, bool inverted) {
    const bool up = inverted ? delta < 0 : delta > 0;
    return up != BreakTable::isBroken(FeatureBreak::wheelVolumeRule);
}

void WheelVolume::pressVolumeKey(bool up, bool fine) {
    const int64_t key = up ? 0 : 1;
    const uint64_t extra = fine ? (Flag::shift | Flag::option) : 0;
    for (int64_t state : {0xA00, 0xB00}) {
        // The key number sits above the low 16 bits: volume down gives 0x10A00, then 0x10B00.
        auto event =
            mac::Event::systemDefined(8, key * 65536 + state, -1, static_cast<uint64_t>(state) | extra);
        mac::postEvent(event);
    }
}

}  // namespace cv
