#pragma once

#include <memory>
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

    // How a hook reaches its handler: queued hands it over as one block at the next turn of the
    // main run loop, so the notification's callback returns at once; immediate calls the handler
    // inside the callback.
    enum class Dispatch { queued, immediate };

    // Listens for each hook of `names`, in order, handing it to `handler` at once.
    void add(const std::vector<std::string_view>& names, HookHandler& handler);
    // Listens for one hook, handing it to `handler` the given way.
    void add(std::string_view name, HookHandler& handler, Dispatch dispatch);
    // The hooks listened for, in the order they were added.
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
    std::vector<mac::NotificationObserver> observers_;
    // Queued hooks run only while the registry, and so its owner, still lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
