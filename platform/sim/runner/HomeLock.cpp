/*
 * Checks that a folder can serve as the home and keeps it for one process through an flock on a
 * file inside it. homeProblem comes first, since acquire does not make the folder. The lock
 * decides who holds the home and the pid in the file is only information, so a file left by an
 * ended runner blocks nobody.
 */
#include "platform/sim/runner/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace mac::sim {

namespace fs = std::filesystem;

std::string homeProblem(const fs::path& root) {
    std::error_code ec;
    if (fs::exists(root, ec) && !fs::is_directory(root, ec))
        return root.string() + " is a file, not a folder";
    fs::create_directories(root, ec);
    if (ec)
        return "cannot make " + root.string() + ": " + ec.message();
    if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0)
        return "cannot use " + root.string() + ": " + std::strerror(errno);
    return {};
}

std::optional<HomeLock> HomeLock::acquire(const fs::path& root, long& holder) {
    holder = 0;
    const fs::path path = root / ".runner.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        if (::pread(fd, text, sizeof text - 1, 0) > 0)
            holder = std::strtol(text, nullptr, 10);
        // Held, but with no readable pid, as in the moment before the holder has written it: -1
        // keeps this apart from 0.
        if (holder <= 0)
            holder = -1;
        ::close(fd);
        return std::nullopt;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds even when the pid cannot be written.
    }
    return HomeLock(fd);
}

// Closing the descriptor gives up the lock; a moved-from object holds -1 and closes nothing.
HomeLock::~HomeLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace mac::sim
