/*
 * Hands each posted notification to the observers whose filter matches, at once on the main thread
 * and through the main run loop from any other, with the observer list in shared state that a
 * delivery can hold on to.
 */
#include "platform/NotificationCenter.h"

#include "platform/RunLoop.h"
#include "platform/sim/MainThread.h"
#include "platform/sim/ObserverList.h"

namespace mac {

struct NotificationCenter::State {
    sim::ObserverList<Notification> observers;
    void deliver(const Notification& notification) { observers.deliver(notification); }
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationObserver NotificationCenter::addObserver(std::string name, const void* object,
                                                     Callback callback) {
    return state_->observers.add(
        [name = std::move(name), object](const Notification& n) {
            // An empty name matches every name and a null object every object; with both, the
            // observer hears everything posted here.
            return (name.empty() || name == n.name) && (!object || object == n.object);
        },
        std::move(callback));
}

void NotificationCenter::post(Notification notification) {
    if (sim::isMainThread()) {
        // Keep the state alive even if an observer destroys the centre.
        auto state = state_;
        state->deliver(notification);
        return;
    }
    // Held weakly, so a notification still queued when the centre is destroyed is dropped.
    std::weak_ptr<State> weakState = state_;
    RunLoop::main().async([weakState, notification = std::move(notification)] {
        if (auto state = weakState.lock())
            state->deliver(notification);
    });
}

}  // namespace mac
