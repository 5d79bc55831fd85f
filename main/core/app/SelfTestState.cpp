#include "main/core/app/SelfTestState.h"

#include <algorithm>

#include "platform/RunLoop.h"

namespace cv {

void SelfTestState::runLoopFor(double seconds) const {
    if (stopped)
        seconds = std::min(seconds, 0.02);
    mac::mainLoop().runFor(seconds);
}

}  // namespace cv
