#include "main/core/app/HookRegistry.h"

namespace cv {

void HookRegistry::add(const std::vector<std::string_view>& names, HookHandler& handler) {
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    for (std::string_view name : names) {
        std::string hook(name);
        names_.push_back(hook);
        observers_.push_back(center.addObserver(
            std::string(prefix) + hook, [&handler, hook](const auto& n) { handler.handleHook(hook, n); }));
    }
}

}  // namespace cv
