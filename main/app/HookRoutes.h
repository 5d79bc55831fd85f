#pragma once

#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"
#include "main/core/app/HookRegistry.h"

namespace cv {

// The remote-control hooks in one ordered table: each name, the point of the launch sequence at
// which it is registered, and the handler of the subsystem that owns it.
class HookRoutes {
  public:
    // The launch sequence registers the hooks in three batches: the run hooks right after the
    // status menu is attached, the state and picture hooks after the login item, and the rest
    // just before the event taps are installed.
    enum class Batch { afterStatusMenu, afterLoginItem, beforeTaps };

    struct Route {
        std::string_view name;
        Batch batch;
        HookHandler* handler;
    };

    explicit HookRoutes(std::vector<Route> routes) : routes_(std::move(routes)) {}

    // Registers the hooks of one batch, in table order.
    void registerBatch(Batch batch, HookRegistry& registry) const;
    const std::vector<Route>& routes() const { return routes_; }

    // Every hook but these two is queued as one block on the main run loop, so the notification
    // returns at once: "selftestesc" presses Escape inside it, "uiexplore" starts its own task.
    static HookRegistry::Dispatch dispatchOf(std::string_view name);

  private:
    std::vector<Route> routes_;
};

}  // namespace cv
