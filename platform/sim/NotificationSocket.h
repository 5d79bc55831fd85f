#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/sim/NotificationDatagram.h"

namespace mac::sim {

// The folder of the simulated session through which distributed notifications travel. The boot
// code sets it from the simulated home; until then it is "$CORVALEN_HOME/.session/notifications",
// or empty (no distributed notifications) when CORVALEN_HOME is not set either. Set it before the
// first observer is added: a process binds its socket once.
void setNotificationFolder(std::string path);
std::string notificationFolder();

// The address of a Unix socket at `path`; nothing for a path too long for one.
std::optional<sockaddr_un> addressOf(const std::string& path);

// An open handle on the notification folder (or another private folder of the session, such as
// that of its services), checked to be a real directory (not a link) owned by this user with mode
// 0700, in a parent folder that passes the same check. Everything inside is reached through the
// handle, so the folder that was checked is the folder used.
class NotificationFolder {
  public:
    // Opens the folder, creating it (and its parents, private) first when `create` is set. Gives nothing,
    // after one log line, when it cannot be made or fails the check; a missing folder without
    // `create` gives nothing silently.
    static std::optional<NotificationFolder> open(const std::string& path, bool create);

    NotificationFolder(NotificationFolder&& other) noexcept;
    NotificationFolder& operator=(NotificationFolder&& other) noexcept;
    NotificationFolder(const NotificationFolder&) = delete;
    NotificationFolder& operator=(const NotificationFolder&) = delete;
    ~NotificationFolder();

    // Sends one datagram to every process socket in the folder without waiting. Sockets left by
    // processes that have ended are removed. Answers the number of sockets reached; `lost`, when
    // given, receives the number of live receivers the datagram did not reach (a full queue).
    int sendToAll(std::span<const std::byte> bytes, int* lost = nullptr) const;

    // A path for `name` inside the folder that stays short whatever the folder's own path.
    std::string pathOf(const std::string& name) const;
    int fd() const { return fd_; }

  private:
    explicit NotificationFolder(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// This process's receiving socket in the notification folder, named after its process id. It
// asks the kernel for each sender's credentials and accepts datagrams from this user only.
class NotificationSocket {
  public:
    static std::optional<NotificationSocket> bind(NotificationFolder folder);

    NotificationSocket(NotificationSocket&& other) noexcept;
    NotificationSocket& operator=(NotificationSocket&& other) noexcept;
    NotificationSocket(const NotificationSocket&) = delete;
    NotificationSocket& operator=(const NotificationSocket&) = delete;
    // Closes the socket and removes its file.
    ~NotificationSocket();

    int fd() const { return fd_; }

    enum class Status : uint8_t { received, dropped, empty };
    struct Received {
        Status status = Status::empty;
        NotificationDatagram notification;
        // The sender's process id from the kernel's credentials; 0 when it has gone.
        pid_t senderPid = 0;
    };
    // Reads one waiting datagram without blocking. A datagram from another user, one that is
    // too long, truncated or malformed is `dropped` with a log line; `empty` means none waits.
    // A burst of bad datagrams must not flood the log: at most `dropLinesPerInterval` lines are
    // written in each `dropLogInterval` seconds (by `now`), and the next line written tells how
    // many were left out.
    Received receive(Date now);

    static constexpr int dropLinesPerInterval = 5;
    static constexpr TimeInterval dropLogInterval = 10;
    // Where the log lines go; standard error by default.
    void setLog(std::function<void(const std::string&)> log);

  private:
    NotificationSocket(NotificationFolder folder, int fd, std::string name, ino_t inode);
    void close();
    void logDrop(const std::string& why, Date now);

    std::optional<NotificationFolder> folder_;
    int fd_ = -1;
    std::string name_;
    ino_t inode_ = 0;
    std::vector<std::byte> buffer_;
    std::function<void(const std::string&)> log_;
    Date intervalStart_{0};
    int linesInInterval_ = 0;
    int leftOut_ = 0;
};

}  // namespace mac::sim
