#include "platform/DistributedNotificationCenter.h"

#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/NotificationSocket.h"
#include "platform/sim/ObserverList.h"

namespace mac {

namespace {

// How many datagrams one wake-up reads before the loop turns to its other work.
constexpr int readsPerWake = 64;

}  // namespace

struct DistributedNotificationCenter::State : std::enable_shared_from_this<State> {
    sim::ObserverList<DistributedNotification> observers;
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
            auto got = socket->receive(loop->now());
            if (got.status == sim::NotificationSocket::Status::empty)
                break;
            if (got.status == sim::NotificationSocket::Status::received)
                deliver(DistributedNotification{std::move(got.notification.name),
                                                std::move(got.notification.object)});
        }
    }

    void deliver(const DistributedNotification& notification) { observers.deliver(notification); }
};

DistributedNotificationCenter::DistributedNotificationCenter() : state_(std::make_shared<State>()) {}

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    static DistributedNotificationCenter center;
    return center;
}

NotificationObserver DistributedNotificationCenter::addObserver(std::string name, Callback callback) {
    auto observer = state_->observers.add(
        [name = std::move(name)](const DistributedNotification& n) { return name.empty() || name == n.name; },
        std::move(callback));
    state_->listen();
    return observer;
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
    // Lost when nobody listens is no failure; a receiver the kernel could not hand it to is.
    int lost = 0;
    folder->sendToAll(*bytes, &lost);
    return lost == 0;
}

}  // namespace mac
