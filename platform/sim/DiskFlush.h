#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace mac::sim {

// True when `path` is `folder` or inside it, by name alone (links are not followed). Both must be
// absolute: where a relative path lands is not known here.
inline bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (!path.is_absolute() || !folder.is_absolute())
        return false;
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// False for a path in the system's temporary folder (`temporaryFolder`, the value of TMPDIR, when
// set, and /tmp), whose files a restart does not keep, so flushing them to the disk buys nothing;
// true for every other path, a relative one too. A TMPDIR that is relative or the root itself names
// no temporary folder: taken as one, it would cost every file its durability.
inline bool survivesRestart(const std::filesystem::path& path, std::string_view temporaryFolder) {
    if (isInsideFolder(path, "/tmp"))
        return false;
    const std::filesystem::path folder = std::filesystem::path(temporaryFolder).lexically_normal();
    return !(folder.is_absolute() && folder.has_relative_path() && isInsideFolder(path, folder));
}

// The same, with the temporary folder this process was given.
inline bool survivesRestart(const std::filesystem::path& path) {
    const char* temporaryFolder = std::getenv("TMPDIR");
    return survivesRestart(path, temporaryFolder ? temporaryFolder : "");
}

// Flushes the open file or folder `fd`, found at `path`, to the disk when it survives a restart.
// True when it was flushed or needs no flush; false, with errno set, when the flush failed.
inline bool flushToDisk(int fd, const std::filesystem::path& path) {
    return !survivesRestart(path) || ::fsync(fd) == 0;
}

}  // namespace mac::sim
