#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace mac {

// The path of the executable file a process runs; nothing when the process has ended, its file
// was removed, or the system does not tell.
std::optional<std::filesystem::path> processExecutablePath(int32_t pid);

}  // namespace mac
