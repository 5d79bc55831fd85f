#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/sim/DiskFlush.h"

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

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.parent_path().empty() ? "." : path.parent_path();
}

// The bytes in a hidden, unique temporary file in the same folder as `path` (so that a rename or
// link to `path` is atomic), flushed to the disk unless a restart would not keep it anyway; its
// name, or empty when anything failed.
std::string writtenTemporary(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms mode) {
    if (path.filename().empty())
        return {};
    std::string temporary = (folderOf(path) / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    bool ok = writeAll(fd, bytes) &&
              ::fchmod(fd, static_cast<mode_t>(mode & std::filesystem::perms::mask)) == 0 &&
              sim::flushToDisk(fd, temporary);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

// Makes a new name in the folder durable, where a restart keeps the folder.
void syncFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = folderOf(path);
    if (!sim::survivesRestart(folder))
        return;
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    using P = std::filesystem::perms;
    return writeFileAtomically(path, bytes, P::owner_read | P::owner_write | P::group_read | P::others_read);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms mode) {
    const std::string temporary = writtenTemporary(path, bytes, mode);
    if (temporary.empty())
        return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool writeNewFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    using P = std::filesystem::perms;
    const std::string temporary =
        writtenTemporary(path, bytes, P::owner_read | P::owner_write | P::group_read | P::others_read);
    if (temporary.empty())
        return false;
    // A hard link takes the name only when it is free; the temporary name goes either way.
    const bool made = ::link(temporary.c_str(), path.c_str()) == 0;
    ::unlink(temporary.c_str());
    if (made)
        syncFolderOf(path);
    return made;
}

}  // namespace mac
