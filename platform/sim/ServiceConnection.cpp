// Services of the simulated session: one Unix sequenced-packet socket each, named after the
// service, in the private "services" folder beside the notification folder. The kernel names each
// connection's peer (process and user at the moment it connected); the peer's program is read
// from /proc as the connection is accepted, before any of its message.
#include "platform/ServiceConnection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <optional>

#include "platform/RunLoop.h"
#include "platform/sim/NotificationSocket.h"

namespace mac {

namespace {

// Connections accepted and waiting for their message, at most; the oldest goes first.
constexpr size_t kMaxWaiting = 16;

std::string servicesFolder() {
    const std::string notifications = sim::notificationFolder();
    if (notifications.empty())
        return {};
    std::filesystem::path folder = std::filesystem::path(notifications).lexically_normal();
    if (folder.filename().empty())
        folder = folder.parent_path();
    return (folder.parent_path() / "services").string();
}

// A service name names a file: letters, digits, dots, dashes and underscores only.
bool isServiceName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

// Connects without waiting; -1 when nobody listens or the listener's queue is full.
int connectTo(const sockaddr_un& address) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct ServiceListener::State : std::enable_shared_from_this<ServiceListener::State> {
    struct Waiting {
        int fd = -1;
        PeerIdentity peer;
        FdSourceRef source;
    };

    std::optional<sim::NotificationFolder> folder;
    int fd = -1;
    std::string fileName;
    ino_t inode = 0;
    Handler handler;
    FdSourceRef source;
    std::map<uint64_t, Waiting> waiting;
    uint64_t nextConnection = 0;

    ~State() {
        for (auto& [id, w] : waiting) {
            w.source->cancel();
            ::close(w.fd);
        }
        if (source)
            source->cancel();
        if (fd >= 0)
            ::close(fd);
        // The socket file goes only while it is still ours.
        struct stat st {};
        if (folder && ::fstatat(folder->fd(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_ino == inode)
            ::unlinkat(folder->fd(), fileName.c_str(), 0);
    }

    void acceptAll() {
        for (;;) {
            int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                return;
            ucred credentials{};
            socklen_t size = sizeof credentials;
            if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
                credentials.uid != ::geteuid()) {
                ::close(client);
                continue;
            }
            PeerIdentity peer{credentials.pid, credentials.uid, {}};
            std::error_code ec;
            auto executable =
                std::filesystem::read_symlink("/proc/" + std::to_string(credentials.pid) + "/exe", ec);
            if (!ec)
                peer.executable = std::move(executable);
            if (waiting.size() >= kMaxWaiting)
                drop(waiting.begin()->first);
            const uint64_t id = nextConnection++;
            std::weak_ptr<State> weak = weak_from_this();
            auto readable = RunLoop::main().addFdSource(client, [weak, id] {
                if (auto self = weak.lock())
                    self->read(id);
            });
            waiting[id] = Waiting{client, std::move(peer), std::move(readable)};
        }
    }

    void read(uint64_t id) {
        auto it = waiting.find(id);
        if (it == waiting.end())
            return;
        std::string buffer(maxMessageSize + 1, '\0');
        const ssize_t got = ::recv(it->second.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        const PeerIdentity peer = it->second.peer;
        drop(id);
        if (got <= 0 || size_t(got) > maxMessageSize)
            return;
        buffer.resize(size_t(got));
        // The handler may end the listener.
        Handler run = handler;
        run(buffer, peer);
    }

    void drop(uint64_t id) {
        auto it = waiting.find(id);
        if (it == waiting.end())
            return;
        it->second.source->cancel();
        ::close(it->second.fd);
        waiting.erase(it);
    }
};

std::unique_ptr<ServiceListener> ServiceListener::listen(std::string_view name, Handler handler) {
    if (!isServiceName(name) || !handler)
        return nullptr;
    const std::string path = servicesFolder();
    auto folder = path.empty() ? std::nullopt : sim::NotificationFolder::open(path, true);
    if (!folder)
        return nullptr;
    const std::string fileName = std::string(name) + ".service";
    auto address = sim::addressOf(folder->pathOf(fileName));
    if (!address)
        return nullptr;
    // A socket file nobody answers on is left over from a process that ended; a live one is
    // another process's service.
    if (int other = connectTo(*address); other >= 0) {
        ::close(other);
        return nullptr;
    }
    ::unlinkat(folder->fd(), fileName.c_str(), 0);
    auto state = std::make_shared<State>();
    state->fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat st {};
    if (state->fd < 0 ||
        ::bind(state->fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(state->fd, int(kMaxWaiting)) != 0 ||
        ::fstatat(folder->fd(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return nullptr;
    state->folder = std::move(folder);
    state->fileName = fileName;
    state->inode = st.st_ino;
    state->handler = std::move(handler);
    std::weak_ptr<State> weak = state;
    state->source = RunLoop::main().addFdSource(state->fd, [weak] {
        if (auto self = weak.lock())
            self->acceptAll();
    });
    return std::make_unique<ServiceListener>(std::move(state));
}

ServiceListener::~ServiceListener() = default;

namespace ServiceClient {

bool send(std::string_view name, std::string_view message) {
    if (!isServiceName(name) || message.empty() || message.size() > ServiceListener::maxMessageSize)
        return false;
    const std::string path = servicesFolder();
    auto folder = path.empty() ? std::nullopt : sim::NotificationFolder::open(path, false);
    if (!folder)
        return false;
    auto address = sim::addressOf(folder->pathOf(std::string(name) + ".service"));
    if (!address)
        return false;
    int fd = connectTo(*address);
    if (fd < 0)
        return false;
    const ssize_t sent = ::send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
    return sent == ssize_t(message.size());
}

}  // namespace ServiceClient

}  // namespace mac
