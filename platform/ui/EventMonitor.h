#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/Event.h"

namespace mac {

// Application-local monitors of key-down events: each sees every key-down that this application
// is about to hand to its windows, newest monitor first, and may pass it on (possibly changed)
// or take it (nothing). Main thread only.
class EventMonitor {
  public:
    using KeyHandler = std::function<std::optional<KeyEvent>(const KeyEvent&)>;
    // The monitor lives as long as the token; dropping the token removes it.
    using Token = std::shared_ptr<void>;

    static Token addLocalKeyDownMonitor(KeyHandler handler);
    // Offers a key-down to the monitors: the event to deliver, or nothing when one took it.
    static std::optional<KeyEvent> offer(const KeyEvent& event);
};

}  // namespace mac
