/*
 * Finds the program a process runs by reading its exe link under /proc.
 */
#include "platform/ProcessPath.h"

#include <unistd.h>

#include <string>

namespace mac {

std::optional<std::filesystem::path> processExecutablePath(int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[4096];
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    // readlink cuts a long target without an error, so a result that fills all 4095 bytes may be
    // incomplete and is refused.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer - 1)
        return std::nullopt;
    std::string path(buffer, static_cast<size_t>(n));
    // The kernel marks a running executable whose file is gone.
    if (path.empty() || path.front() != '/' || path.ends_with(" (deleted)"))
        return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace mac
