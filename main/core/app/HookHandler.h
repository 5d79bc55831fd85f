#pragma once

#include <string_view>

#include "platform/DistributedNotificationCenter.h"

namespace cv {

// A feature that answers hooks: distributed notifications named with the hook prefix, which the
// self-test and scripts post to drive the running application.
class HookHandler {
  public:
    virtual ~HookHandler() = default;
    virtual void handleHook(std::string_view name, const mac::DistributedNotification& notification) = 0;
};

}  // namespace cv
