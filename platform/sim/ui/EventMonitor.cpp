#include "platform/ui/EventMonitor.h"

#include <algorithm>
#include <vector>

namespace mac {

namespace {

std::vector<std::weak_ptr<EventMonitor::KeyHandler>>& monitors() {
    static std::vector<std::weak_ptr<EventMonitor::KeyHandler>> list;
    return list;
}

}  // namespace

EventMonitor::Token EventMonitor::addLocalKeyDownMonitor(KeyHandler handler) {
    auto shared = std::make_shared<KeyHandler>(std::move(handler));
    monitors().push_back(shared);
    return shared;
}

std::optional<KeyEvent> EventMonitor::offer(const KeyEvent& event) {
    auto& list = monitors();
    std::erase_if(list, [](const auto& m) { return m.expired(); });
    // A handler may add or drop monitors, so it works on a copy, newest first.
    auto current = list;
    std::optional<KeyEvent> e = event;
    for (auto it = current.rbegin(); it != current.rend() && e; ++it)
        if (auto handler = it->lock())
            e = (*handler)(*e);
    return e;
}

}  // namespace mac
