#pragma once

#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"

namespace cv {

// The hooks of the self-test and of the scripts that drive the running application. Until the
// self-test is built its handlers do nothing.
class SelfTestHooks : public HookHandler {
  public:
    // The hooks that run the self-test or a part of it.
    static const std::vector<std::string_view>& runHooks();
    // The hooks that write the state and windows of the application for a check.
    static const std::vector<std::string_view>& snapshotHooks();
    // The hooks that drive and check single features.
    static const std::vector<std::string_view>& featureHooks();

    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override {}
};

}  // namespace cv
