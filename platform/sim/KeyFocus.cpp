/*
 * Forwards key-focus subscriptions to the shared simulated desktop, whose token from adding a
 * handler is what removes it.
 */
#include "platform/KeyFocus.h"

#include "platform/sim/Desktop.h"

namespace mac::KeyFocus {

uint64_t addChangeHandler(std::function<void()> handler) {
    return sim::Desktop::shared().addKeyFocusHandler(std::move(handler));
}

void removeChangeHandler(uint64_t token) {
    sim::Desktop::shared().removeKeyFocusHandler(token);
}

}  // namespace mac::KeyFocus
