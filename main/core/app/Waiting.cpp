#include "main/core/app/Waiting.h"

#include <algorithm>

#include "main/selftest/InputLock.h"
#include "platform/RunLoop.h"

namespace cv {

bool selfTestRunning = false;

void pause(double seconds) {
    if (selfTestStopped)
        seconds = std::min(seconds, 0.02);
    mac::mainLoop().runFor(seconds);
}

}  // namespace cv
