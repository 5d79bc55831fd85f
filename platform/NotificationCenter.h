#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace mac {

// A notification posted in this process: a name, the object that posted it (compared by
// identity only, never read) and values the poster attaches under keys.
struct Notification {
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::any, std::less<>> userInfo;

    // The value under `key` when there is one of type T.
    template <class T>
    const T* value(std::string_view key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

// The handle of a registered observer: the observer stays while the handle lives and is removed
// when the handle is dropped or `remove` is called. An observer removed while a notification is
// being delivered is not called afterwards.
class NotificationObserver {
  public:
    NotificationObserver() = default;
    explicit NotificationObserver(std::function<void()> remover) : remover_(std::move(remover)) {}
    NotificationObserver(NotificationObserver&& other) noexcept : remover_(std::move(other.remover_)) {
        other.remover_ = nullptr;
    }
    NotificationObserver& operator=(NotificationObserver&& other) noexcept {
        if (this != &other) {
            remove();
            remover_ = std::move(other.remover_);
            other.remover_ = nullptr;
        }
        return *this;
    }
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;
    ~NotificationObserver() { remove(); }

    void remove() {
        if (auto remover = std::move(remover_)) {
            remover_ = nullptr;
            remover();
        }
    }
    explicit operator bool() const { return remover_ != nullptr; }

  private:
    std::function<void()> remover_;
};

// A notification centre within one process. Observers run on the main thread: a post made on
// the main thread calls them at once, in the order they were added, before `post` returns; a
// post made on another thread is handed to the main run loop and delivered there.
class NotificationCenter {
  public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's default centre.
    static NotificationCenter& defaultCenter();

    // Observes notifications named `name` (every name when empty) posted by `object` (by any
    // object when null).
    [[nodiscard]] NotificationObserver addObserver(std::string name, const void* object, Callback callback);
    [[nodiscard]] NotificationObserver addObserver(std::string name, Callback callback) {
        return addObserver(std::move(name), nullptr, std::move(callback));
    }

    void post(Notification notification);
    void post(std::string name, const void* object = nullptr) {
        post(Notification{std::move(name), object, {}});
    }

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace mac
