#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace cv::test {

// Files and folders that cannot be changed for the length of a test: read-only permissions stop
// a user, the immutable flag stops the superuser too. Everything is unlocked again at the end.
class LockedFiles {
  public:
    LockedFiles() = default;
    LockedFiles(const LockedFiles&) = delete;
    LockedFiles& operator=(const LockedFiles&) = delete;
    ~LockedFiles() {
        for (const auto& path : locked_) {
            setImmutable(path, false);
            std::error_code ec;
            std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        }
    }

    // Locks `path`; false when it cannot be locked against this process here.
    bool lock(const std::filesystem::path& path) {
        locked_.push_back(path);
        std::error_code ec;
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, ec);
        return ::geteuid() != 0 || setImmutable(path, true);
    }

  private:
    static bool setImmutable(const std::filesystem::path& path, bool on) {
        int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    std::vector<std::filesystem::path> locked_;
};

}  // namespace cv::test
