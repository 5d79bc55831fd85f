#include "platform/DistributedNotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/NotificationSocket.h"

namespace mac {

namespace {

struct Entry {
    std::string name;
    DistributedNotificationCenter::Callback callback;
    std::atomic<bool> alive{true};
};

// How many datagrams one wake-up reads before the loop turns to its other work.
constexpr int readsPerWake = 64;

}  // namespace

struct DistributedNotificationCenter::State : std::enable_shared_from_this<State> {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    // Main thread only, like the socket and its source.
    std::optional<std::string> listeningIn;
    RunLoop* loop = nullptr;
    std::optional<sim::NotificationSocket> socket;
    FdSourceRef source;

    // Binds this process's socket when someone observes, and again should the session folder or
    // the main run loop have been replaced since (a new simulated session, a test's fresh loop).
    // When the folder is unusable the reason is logged and observers never hear anything.
    void listen() {
        std::string folderPath = sim::notificationFolder();
        if (listeningIn == folderPath && loop == &RunLoop::main())
            return;
        if (source)
            source->cancel();
        source.reset();
        socket.reset();
        listeningIn = folderPath;
        loop = &RunLoop::main();
        auto folder = sim::NotificationFolder::open(folderPath, true);
        if (!folder)
            return;
        socket = sim::NotificationSocket::bind(std::move(*folder));
        if (!socket)
            return;
        std::weak_ptr<State> weak = weak_from_this();
        source = loop->addFdSource(socket->fd(), [weak] {
            if (auto state = weak.lock())
                state->readWaiting();
        });
    }

    void readWaiting() {
        for (int i = 0; i < readsPerWake && socket; ++i) {
            auto got = socket->receive();
            if (got.status == sim::NotificationSocket::Status::empty)
                break;
            if (got.status == sim::NotificationSocket::Status::received)
                deliver(DistributedNotification{std::move(got.notification.name),
                                                std::move(got.notification.object)});
        }
    }

    // Calls the observers registered when delivery starts; one removed meanwhile is skipped.
    void deliver(const DistributedNotification& notification) {
        std::vector<std::shared_ptr<Entry>> matching;
        {
            std::lock_guard lock(mutex);
            for (const auto& entry : entries) {
                if (entry->name.empty() || entry->name == notification.name)
                    matching.push_back(entry);
            }
        }
        for (const auto& entry : matching) {
            if (entry->alive.load())
                entry->callback(notification);
        }
    }
};

DistributedNotificationCenter::DistributedNotificationCenter() : state_(std::make_shared<State>()) {}

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    static DistributedNotificationCenter center;
    return center;
}

NotificationObserver DistributedNotificationCenter::addObserver(std::string name, Callback callback) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->callback = std::move(callback);
    {
        std::lock_guard lock(state_->mutex);
        state_->entries.push_back(entry);
    }
    state_->listen();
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

bool DistributedNotificationCenter::post(std::string_view name, std::optional<std::string_view> object,
                                         bool /*deliverImmediately*/) {
    sim::NotificationDatagram datagram{std::string(name),
                                       object ? std::optional<std::string>(*object) : std::nullopt};
    auto bytes = datagram.encode();
    if (!bytes)
        return false;
    // The folder is made when missing, so that a post before anyone listened is simply lost.
    auto folder = sim::NotificationFolder::open(sim::notificationFolder(), true);
    if (!folder)
        return false;
    folder->sendToAll(*bytes);
    return true;
}

}  // namespace mac
