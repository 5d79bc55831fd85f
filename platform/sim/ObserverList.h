#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/NotificationCenter.h"

namespace mac::sim {

// The observers of a notification centre: each with a filter and a callback, registered and
// removed from any thread, called on delivery in the order they were added. Delivery calls the
// observers registered when it starts; one removed meanwhile is skipped.
template <class Message>
class ObserverList {
  public:
    using Accepts = std::function<bool(const Message&)>;
    using Callback = std::function<void(const Message&)>;

    // The observer stays until the handle is dropped or removed, or the list goes.
    [[nodiscard]] NotificationObserver add(Accepts accepts, Callback callback) {
        auto entry = std::make_shared<Entry>();
        entry->accepts = std::move(accepts);
        entry->callback = std::move(callback);
        {
            std::lock_guard lock(shared_->mutex);
            shared_->entries.push_back(entry);
        }
        std::weak_ptr<Shared> weakShared = shared_;
        std::weak_ptr<Entry> weakEntry = entry;
        return NotificationObserver([weakShared, weakEntry] {
            auto entry = weakEntry.lock();
            if (!entry)
                return;
            entry->alive = false;
            if (auto shared = weakShared.lock()) {
                std::lock_guard lock(shared->mutex);
                std::erase(shared->entries, entry);
            }
        });
    }

    void deliver(const Message& message) const {
        std::vector<std::shared_ptr<Entry>> matching;
        {
            std::lock_guard lock(shared_->mutex);
            for (const auto& entry : shared_->entries)
                if (entry->accepts(message))
                    matching.push_back(entry);
        }
        for (const auto& entry : matching)
            if (entry->alive.load())
                entry->callback(message);
    }

  private:
    struct Entry {
        Accepts accepts;
        Callback callback;
        std::atomic<bool> alive{true};
    };
    struct Shared {
        std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace mac::sim
