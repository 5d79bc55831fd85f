#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"
#include "platform/DistributedNotificationCenter.h"

namespace cv {

// The hooks the running application listens for, each with its handler. The observers go with
// this registry.
class HookRegistry {
  public:
    // The prefix of every hook's distributed notification name.
    static constexpr std::string_view prefix = "com.corvalen.mac.";

    // Listens for each hook of `names`, in order, handing it to `handler`.
    void add(const std::vector<std::string_view>& names, HookHandler& handler);
    // The hooks listened for, in the order they were added.
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
    std::vector<mac::NotificationObserver> observers_;
};

}  // namespace cv
