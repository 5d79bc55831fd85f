#include "platform/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/MainThread.h"

namespace mac {

namespace {

struct Entry {
    std::string name;
    const void* object;
    NotificationCenter::Callback callback;
    std::atomic<bool> alive{true};
};

}  // namespace

struct NotificationCenter::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;

    // Calls the observers registered when delivery starts; one removed meanwhile is skipped.
    void deliver(const Notification& notification) {
        std::vector<std::shared_ptr<Entry>> matching;
        {
            std::lock_guard lock(mutex);
            for (const auto& entry : entries) {
                if ((entry->name.empty() || entry->name == notification.name) &&
                    (!entry->object || entry->object == notification.object))
                    matching.push_back(entry);
            }
        }
        for (const auto& entry : matching) {
            if (entry->alive.load())
                entry->callback(notification);
        }
    }
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationObserver NotificationCenter::addObserver(std::string name, const void* object,
                                                     Callback callback) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->callback = std::move(callback);
    {
        std::lock_guard lock(state_->mutex);
        state_->entries.push_back(entry);
    }
    std::weak_ptr<State> weakState = state_;
    std::weak_ptr<Entry> weakEntry = entry;
    return NotificationObserver([weakState, weakEntry] {
        auto entry = weakEntry.lock();
        if (!entry)
            return;
        entry->alive = false;
        if (auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            std::erase(state->entries, entry);
        }
    });
}

void NotificationCenter::post(Notification notification) {
    if (sim::isMainThread()) {
        // Keep the state alive even if an observer destroys the centre.
        auto state = state_;
        state->deliver(notification);
        return;
    }
    std::weak_ptr<State> weakState = state_;
    RunLoop::main().async([weakState, notification = std::move(notification)] {
        if (auto state = weakState.lock())
            state->deliver(notification);
    });
}

}  // namespace mac
