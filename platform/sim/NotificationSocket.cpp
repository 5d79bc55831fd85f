#include "platform/sim/NotificationSocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace mac::sim {

namespace {

std::mutex folderMutex;
std::optional<std::string> folderOverride;

void logLine(const std::string& text) {
    std::fprintf(stderr, "Distributed notifications: %s\n", text.c_str());
}

// Process sockets are named "<pid>.sock"; anything else in the folder is left alone.
bool isSocketName(const char* name) {
    const char* p = name;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p != name && std::strcmp(p, ".sock") == 0;
}

std::optional<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

}  // namespace

void setNotificationFolder(std::string path) {
    std::lock_guard lock(folderMutex);
    folderOverride = std::move(path);
}

std::string notificationFolder() {
    std::lock_guard lock(folderMutex);
    if (folderOverride)
        return *folderOverride;
    const char* home = std::getenv("CORVALEN_HOME");
    if (!home || !*home)
        return {};
    return std::string(home) + "/.session/notifications";
}

std::optional<NotificationFolder> NotificationFolder::open(const std::string& path, bool create) {
    if (path.empty()) {
        logLine("no session folder (CORVALEN_HOME is not set)");
        return std::nullopt;
    }
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            logLine("cannot make " + path + ": " + std::strerror(errno));
            return std::nullopt;
        }
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT || create)
            logLine("cannot open " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700) {
        logLine("refusing " + path + ": it must be a folder of this user with mode 0700");
        ::close(fd);
        return std::nullopt;
    }
    return NotificationFolder(fd);
}

NotificationFolder::NotificationFolder(NotificationFolder&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

NotificationFolder& NotificationFolder::operator=(NotificationFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

NotificationFolder::~NotificationFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string NotificationFolder::pathOf(const std::string& name) const {
    // The folder's own path may be longer than a socket address allows; the process's link to
    // the open folder is always short and always leads to the folder that was checked.
    return "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
}

int NotificationFolder::sendToAll(std::span<const std::byte> bytes) const {
    int listFd = ::dup(fd_);
    if (listFd < 0)
        return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int reached = 0;
    while (sock >= 0) {
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (!isSocketName(entry->d_name))
            continue;
        struct stat st {};
        if (::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        auto address = addressOf(pathOf(entry->d_name));
        if (!address)
            continue;
        ssize_t sent = ::sendto(sock, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        if (sent == ssize_t(bytes.size())) {
            ++reached;
        } else if (errno == ECONNREFUSED) {
            // Nobody is bound to it any more: the socket of a process that has ended.
            ::unlinkat(fd_, entry->d_name, 0);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
            logLine(std::string("receiver ") + entry->d_name + " is busy; notification lost");
        }
    }
    if (sock >= 0)
        ::close(sock);
    ::closedir(dir);
    return reached;
}

std::optional<NotificationSocket> NotificationSocket::bind(NotificationFolder folder) {
    std::string name = std::to_string(::getpid()) + ".sock";
    auto address = addressOf(folder.pathOf(name));
    if (!address)
        return std::nullopt;
    // A socket file with our process id can only be left over from an ended process.
    ::unlinkat(folder.fd(), name.c_str(), 0);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        logLine(std::string("cannot make a socket: ") + std::strerror(errno));
        return std::nullopt;
    }
    int on = 1;
    struct stat st {};
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        logLine("cannot listen in the notification folder: " + std::string(std::strerror(errno)));
        ::close(fd);
        return std::nullopt;
    }
    return NotificationSocket(std::move(folder), fd, std::move(name), st.st_ino);
}

NotificationSocket::NotificationSocket(NotificationFolder folder, int fd, std::string name, ino_t inode)
    : folder_(std::move(folder)), fd_(fd), name_(std::move(name)), inode_(inode) {
    buffer_.resize(NotificationDatagram::maxSize);
}

NotificationSocket::NotificationSocket(NotificationSocket&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(other.fd_),
      name_(std::move(other.name_)),
      inode_(other.inode_),
      buffer_(std::move(other.buffer_)) {
    other.folder_.reset();
    other.fd_ = -1;
}

NotificationSocket& NotificationSocket::operator=(NotificationSocket&& other) noexcept {
    if (this != &other) {
        close();
        folder_ = std::move(other.folder_);
        other.folder_.reset();
        fd_ = other.fd_;
        other.fd_ = -1;
        name_ = std::move(other.name_);
        inode_ = other.inode_;
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

NotificationSocket::~NotificationSocket() {
    close();
}

void NotificationSocket::close() {
    if (fd_ < 0)
        return;
    // Remove the socket file only while it is still ours.
    struct stat st {};
    if (folder_ && ::fstatat(folder_->fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_ino == inode_)
        ::unlinkat(folder_->fd(), name_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
    folder_.reset();
}

NotificationSocket::Received NotificationSocket::receive() {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(8 * sizeof(int))];
    iovec iov{buffer_.data(), buffer_.size()};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t size;
    do {
        size = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (size < 0 && errno == EINTR);
    if (size < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            logLine(std::string("cannot read: ") + std::strerror(errno));
        return {};
    }

    std::optional<uid_t> sender;
    pid_t senderPid = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET)
            continue;
        if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            sender = credentials.uid;
            senderPid = credentials.pid;
        } else if (c->cmsg_type == SCM_RIGHTS) {
            // Descriptors are no part of a notification; close any a sender slipped in.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int passed;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                ::close(passed);
            }
        }
    }

    Received result;
    result.status = Status::dropped;
    if (!sender) {
        logLine("dropped a datagram without sender credentials");
    } else if (*sender != ::getuid()) {
        logLine("dropped a datagram from uid " + std::to_string(*sender));
    } else if (size_t(size) > buffer_.size()) {
        logLine("dropped an oversized datagram of " + std::to_string(size) + " bytes");
    } else {
        auto decoded = decodeDatagram(std::span(buffer_.data(), size_t(size)));
        if (decoded.datagram) {
            result.status = Status::received;
            result.notification = std::move(*decoded.datagram);
            result.senderPid = senderPid;
        } else {
            logLine(std::string("dropped a malformed datagram: ") + describe(decoded.error));
        }
    }
    return result;
}

}  // namespace mac::sim
