#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/Events.h"

namespace mac {

// Where a tap sits in the session's event stream.
enum class TapPlacement { headInsert, tailAppend };
// A filtering tap may pass, rewrite or drop events; a listen-only tap only watches.
enum class TapKind { filter, listenOnly };

// A tap on the login session's event stream. Its callback runs on the main thread for every
// event of a type in its mask; it returns the event (as it came, or rewritten) or nothing to
// drop it. A listen-only tap's answer is ignored. The system disables a tap whose callback
// takes too long, or when secure input demands it, and then calls the callback once with
// `tapDisabledByTimeout` or `tapDisabledByUserInput`; `setEnabled(true)` turns it on again.
class EventTap {
  public:
    using Callback = std::function<std::optional<Event>(EventType type, const Event& event)>;

    // Nothing when the process is not trusted for Accessibility.
    static std::shared_ptr<EventTap> create(TapPlacement placement, TapKind kind, EventMask mask,
                                            Callback callback);
    ~EventTap();
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    void setEnabled(bool enabled);
    bool isEnabled() const;
    // Removes the tap from the stream for good.
    void invalidate();
    bool isValid() const;

    explicit EventTap(uint64_t id) : id_(id) {}

  private:
    uint64_t id_;
};

}  // namespace mac
