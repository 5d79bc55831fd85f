#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NotificationCenter.h"

namespace mac {

// A notification between processes of the same user's session: a name and an optional text.
// Nothing names its sender, so it carries only what needs no trust; a message whose sender
// matters goes over a service connection (ServiceConnection.h).
struct DistributedNotification {
    std::string name;
    std::optional<std::string> object;
};

// The session's distributed notification centre. A post reaches every process of this user that
// observes the name, this one included; it is lost without an error when nobody listens.
// Observers run on the main run loop.
class DistributedNotificationCenter {
  public:
    using Callback = std::function<void(const DistributedNotification&)>;

    // The centre of the login session. A process has only this one.
    static DistributedNotificationCenter& defaultCenter();

    // Observes notifications named `name` (every name when empty). Call on the main thread.
    [[nodiscard]] NotificationObserver addObserver(std::string name, Callback callback);

    // Posts from any thread without waiting for receivers. `deliverImmediately` asks that
    // receivers get it even while suspended; receivers here are never held back, so it is
    // always so. Answers false when the notification cannot be sent: an empty name, text
    // that is not UTF-8, more than the size limit, no usable session, or a listening process
    // that could not take it (its queue is full).
    bool post(std::string_view name, std::optional<std::string_view> object = std::nullopt,
              bool deliverImmediately = true);

    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

  private:
    DistributedNotificationCenter();
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace mac
