/*
 * Turns each hook name into an observer of the prefixed distributed notification, which calls the
 * handler inside the callback or from a later main run loop block.
 */
#include "main/core/app/HookRegistry.h"

#include "platform/RunLoop.h"

namespace cv {

void HookRegistry::add(const std::vector<std::string_view>& names, HookHandler& handler) {
    for (std::string_view name : names)
        add(name, handler, Dispatch::immediate);
}

void HookRegistry::add(std::string_view name, HookHandler& handler, Dispatch dispatch) {
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    std::string hook(name);
    names_.push_back(hook);
    // A weak reference, so that a waiting block doesn't itself keep the flag alive after the
    // registry has gone.
    std::weak_ptr<bool> alive = alive_;
    observers_.push_back(
        center.addObserver(std::string(prefix) + hook, [&handler, hook, dispatch, alive](const auto& n) {
            if (dispatch == Dispatch::immediate) {
                handler.handleHook(hook, n);
                return;
            }
            // The block copies the name and notification, as the callback has returned by then.
            // The handler is held by reference and must outlive the registry.
            mac::mainLoop().performBlock([&handler, hook, n, alive] {
                if (alive.lock())
                    handler.handleHook(hook, n);
            });
        }));
}

}  // namespace cv
