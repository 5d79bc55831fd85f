#include "platform/System.h"

#include "platform/sim/Desktop.h"

namespace mac::System {

int majorVersion() {
    return sim::Desktop::shared().systemMajorVersion;
}

bool reduceMotion() {
    return sim::Desktop::shared().reduceMotion;
}

}  // namespace mac::System
