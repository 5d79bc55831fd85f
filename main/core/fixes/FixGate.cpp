#include "main/core/fixes/FixGate.h"

#include "platform/RunLoop.h"

namespace cv {

bool FixGate::pausedNow() const {
    return isPaused(mac::mainLoop().now());
}

}  // namespace cv
