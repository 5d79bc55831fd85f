#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace mac {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    using P = std::filesystem::perms;
    return writeFileAtomically(path, bytes, P::owner_read | P::owner_write | P::group_read | P::others_read);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms mode) {
    if (path.filename().empty())
        return false;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    // The temporary file is hidden and unique, in the same folder so that the rename is atomic.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) &&
              ::fchmod(fd, static_cast<mode_t>(mode & std::filesystem::perms::mask)) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writeNewFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    if (path.filename().empty())
        return false;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    using P = std::filesystem::perms;
    const auto mode = P::owner_read | P::owner_write | P::group_read | P::others_read;
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // A hard link takes the name only when it is free; the temporary name goes either way.
    if (ok)
        ok = ::link(temporary.c_str(), path.c_str()) == 0;
    ::unlink(temporary.c_str());
    return ok;
}

}  // namespace mac
