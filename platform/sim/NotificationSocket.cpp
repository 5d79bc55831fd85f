/*
 * Carries notifications between processes as Unix datagrams through a private folder in which each
 * listening process has a socket file. NotificationFolder::open() checks the folder and keeps its
 * descriptor, and later steps work through that descriptor instead of the path. sendToAll() offers
 * the bytes to each socket file found there; bind() adds this process's own, receive() takes one
 * datagram at a time, and close() removes the file again. Sending and receiving do not wait, and
 * dropped datagrams are logged at a limited rate.
 */
#include "platform/sim/NotificationSocket.h"

#include <poll.h>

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

// Guards folderOverride, which is both set and read under it.
std::mutex folderMutex;
std::optional<std::string> folderOverride;

// Writes one line to standard error without ever waiting: when nobody drains it (a full pipe),
// the line is left out rather than holding the poster.
void logLine(const std::string& text) {
    std::string line = "Distributed notifications: " + text + "\n";
    // A pipe takes a write of this size whole, or not at all, once poll finds room.
    if (line.size() > 4000)
        line = line.substr(0, 3996) + "...\n";
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    // The zero timeout makes this a question, not a wait.
    if (::poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT))
        return;
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

// Process sockets are named "<pid>.sock"; anything else in the folder is left alone.
bool isSocketName(const char* name) {
    const char* p = name;
    while (*p >= '0' && *p <= '9')
        ++p;
    // "123.sock" passes; ".sock" has no digits and "12a.sock" has a letter before the suffix, so
    // both fail.
    return p != name && std::strcmp(p, ".sock") == 0;
}

}  // namespace

std::optional<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing NUL: with Linux's 108-byte field, 107 characters fit and
    // 108 do not.
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void setNotificationFolder(std::string path) {
    std::lock_guard lock(folderMutex);
    folderOverride = std::move(path);
}

std::string notificationFolder() {
    std::lock_guard lock(folderMutex);
    // An override counts as soon as it is set, even to an empty path.
    if (folderOverride)
        return *folderOverride;
    const char* home = std::getenv("CORVALEN_HOME");
    if (!home || !*home)
        return {};
    return std::string(home) + "/.session/notifications";
}

namespace {

// Whether the open folder is a directory of this user with mode 0700.
bool isPrivateFolder(int fd) {
    // Asks about the open descriptor, so the answer holds for the very folder used afterwards. The
    // mask 07777 takes in the set-id and sticky bits too, so mode 02700 is refused.
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

// Opens a folder without following a link in its last part.
int openFolder(int at, const char* path) {
    return ::openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::optional<NotificationFolder> NotificationFolder::open(const std::string& path, bool create) {
    if (path.empty()) {
        logLine("no session folder (CORVALEN_HOME is not set)");
        return std::nullopt;
    }
    std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
    // "/a/b/" keeps its closing slash when normalised and so has an empty last part; its parent
    // path "/a/b" is the folder meant.
    if (folder.filename().empty())
        folder = folder.parent_path();
    // A path of one part has no parent of its own and lies in the current directory.
    const std::filesystem::path parentPath = folder.parent_path().empty() ? "." : folder.parent_path();
    const std::string name = folder.filename().string();
    if (create) {
        // Whatever is made on the way is private; a folder that is there already is checked.
        std::filesystem::path made;
        // Makes each prefix in turn, from the outermost. A failure only ends the loop; opening the
        // parent below decides whether the folder can be used.
        for (const auto& part : parentPath) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                break;
        }
    }
    int parent = openFolder(AT_FDCWD, parentPath.c_str());
    if (parent < 0) {
        // When not creating, a missing folder is an ordinary outcome and is not logged.
        if (errno != ENOENT || create)
            logLine("cannot open " + parentPath.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Whoever can write to the parent could rename or replace the folder in it, so the parent must
    // be private too.
    if (!isPrivateFolder(parent)) {
        logLine("refusing " + path + ": its parent must be a folder of this user with mode 0700");
        ::close(parent);
        return std::nullopt;
    }
    // Made relative to the open parent, so it lands in the folder just checked. One that exists
    // already goes on to the same checks below.
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        logLine("cannot make " + path + ": " + std::strerror(errno));
        ::close(parent);
        return std::nullopt;
    }
    int fd = openFolder(parent, name.c_str());
    // Saved at once, since closing the parent may change errno.
    int error = errno;
    ::close(parent);
    if (fd < 0) {
        if (error != ENOENT || create)
            logLine("cannot open " + path + ": " + std::strerror(error));
        return std::nullopt;
    }
    if (!isPrivateFolder(fd)) {
        logLine("refusing " + path + ": it must be a folder of this user with mode 0700");
        ::close(fd);
        return std::nullopt;
    }
    return NotificationFolder(fd);
}

NotificationFolder::NotificationFolder(NotificationFolder&& other) noexcept : fd_(other.fd_) {
    // Leaves the descriptor with one owner, so it is closed once.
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

int NotificationFolder::sendToAll(std::span<const std::byte> bytes, int* lost) const {
    if (lost)
        *lost = 0;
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
    // Without a socket the loop is skipped and the answer is 0 reached. This process's own socket
    // file is not left out, so a process that listens also sends to itself.
    while (sock >= 0) {
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (!isSocketName(entry->d_name))
            continue;
        struct stat st {};
        // A link is examined itself and not followed, so one with a fitting name is skipped.
        if (::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        auto address = addressOf(pathOf(entry->d_name));
        if (!address)
            continue;
        // A receiver with a full queue makes this fail instead of wait. A socket file that
        // vanished since it was listed gives ENOENT and counts neither as reached nor as lost.
        ssize_t sent = ::sendto(sock, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        if (sent == ssize_t(bytes.size())) {
            ++reached;
        } else if (errno == ECONNREFUSED) {
            // Nobody is bound to it any more: the socket of a process that has ended.
            ::unlinkat(fd_, entry->d_name, 0);
        } else if (errno != ENOENT) {
            // A full queue (the receiver is busy) or another failure: the kernel did not take it.
            // The caller hears of it through `lost`; a receiver that never reads must not
            // make every post write a line.
            if (lost)
                ++*lost;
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
    // Credentials are switched on before the bind, when no sender can reach the socket yet, so
    // that no datagram is queued without them. The inode read last lets close() recognise the file
    // as its own.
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
    : folder_(std::move(folder)), fd_(fd), name_(std::move(name)), inode_(inode), log_(logLine) {
    buffer_.resize(NotificationDatagram::maxSize);
}

void NotificationSocket::setLog(std::function<void(const std::string&)> log) {
    // An empty function brings back the default log.
    log_ = log ? std::move(log) : std::function<void(const std::string&)>(logLine);
}

void NotificationSocket::logDrop(const std::string& why, Date now) {
    // A clock set back also starts a new interval; otherwise logging could stay silent until the
    // clock caught up.
    if (now - intervalStart_ >= dropLogInterval || now < intervalStart_) {
        intervalStart_ = now;
        linesInInterval_ = 0;
    }
    // Beyond the limit drops are only counted. Were the limit 3, ten drops in one interval would
    // give three lines, and the next line written would mention 7 more.
    if (linesInInterval_ >= dropLinesPerInterval) {
        ++leftOut_;
        return;
    }
    ++linesInInterval_;
    std::string line = "dropped " + why;
    if (leftOut_ > 0)
        line += " (and " + std::to_string(leftOut_) + " more not logged before it)";
    leftOut_ = 0;
    log_(line);
}

NotificationSocket::NotificationSocket(NotificationSocket&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(other.fd_),
      name_(std::move(other.name_)),
      inode_(other.inode_),
      buffer_(std::move(other.buffer_)),
      log_(std::move(other.log_)),
      intervalStart_(other.intervalStart_),
      linesInInterval_(other.linesInInterval_),
      leftOut_(other.leftOut_) {
    // Moving from an optional leaves it holding a moved-from value, so it is emptied here; the
    // descriptor of -1 then makes close() on the other object do nothing.
    other.folder_.reset();
    other.fd_ = -1;
}

NotificationSocket& NotificationSocket::operator=(NotificationSocket&& other) noexcept {
    if (this != &other) {
        // Comes first, because removing the old socket file needs the old folder, name and inode.
        close();
        folder_ = std::move(other.folder_);
        other.folder_.reset();
        fd_ = other.fd_;
        other.fd_ = -1;
        name_ = std::move(other.name_);
        inode_ = other.inode_;
        buffer_ = std::move(other.buffer_);
        log_ = std::move(other.log_);
        intervalStart_ = other.intervalStart_;
        linesInInterval_ = other.linesInInterval_;
        leftOut_ = other.leftOut_;
    }
    return *this;
}

NotificationSocket::~NotificationSocket() {
    close();
}

void NotificationSocket::close() {
    // Makes a second call, or one on a moved-from object, harmless.
    if (fd_ < 0)
        return;
    // Remove the socket file only while it is still ours.
    struct stat st {};
    // A socket made later under the same name has another inode and is left in place. The folder
    // must still be open here, so it is released last.
    if (folder_ && ::fstatat(folder_->fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_ino == inode_)
        ::unlinkat(folder_->fd(), name_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
    folder_.reset();
}

NotificationSocket::Received NotificationSocket::receive(Date now) {
    // Room for the credentials and up to eight descriptors, aligned as the control headers
    // require.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(8 * sizeof(int))];
    iovec iov{buffer_.data(), buffer_.size()};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t size;
    do {
        // MSG_TRUNC returns the datagram's full length even when the buffer is shorter, which is
        // how oversized ones are noticed below.
        size = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (size < 0 && errno == EINTR);
    if (size < 0) {
        // An empty queue is the normal end of reading and is not logged.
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
            // Copied out because the control data need not be aligned for the structure.
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            sender = credentials.uid;
            senderPid = credentials.pid;
        } else if (c->cmsg_type == SCM_RIGHTS) {
            // Descriptors are no part of a notification; close any a sender slipped in.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            // The kernel has already opened these in this process, so each one left unclosed would
            // use up a descriptor for good.
            for (size_t i = 0; i < count; ++i) {
                int passed;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                ::close(passed);
            }
        }
    }

    Received result;
    // Stays dropped unless the last branch below succeeds. The sender is judged before the
    // contents are decoded.
    result.status = Status::dropped;
    if (!sender) {
        logDrop("a datagram without sender credentials", now);
    } else if (*sender != ::getuid()) {
        logDrop("a datagram from uid " + std::to_string(*sender), now);
    } else if (size_t(size) > buffer_.size()) {
        // A datagram of 70000 bytes arrives here with size 70000, though only its first 65536 are
        // in the buffer.
        logDrop("an oversized datagram of " + std::to_string(size) + " bytes", now);
    } else {
        // An empty datagram has size 0, which is no read error, and is refused here as shorter
        // than its header.
        auto decoded = decodeDatagram(std::span(buffer_.data(), size_t(size)));
        if (decoded.datagram) {
            result.status = Status::received;
            result.notification = std::move(*decoded.datagram);
            result.senderPid = senderPid;
        } else {
            logDrop(std::string("a malformed datagram: ") + describe(decoded.error), now);
        }
    }
    return result;
}

}  // namespace mac::sim
