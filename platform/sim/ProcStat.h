#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mac::sim {

// The fields of /proc/<pid>/stat that the statistics use.
struct ProcStat {
    std::string comm;
    char state = 0;
    uint64_t flags = 0;
    uint64_t utime = 0;
    uint64_t stime = 0;
    uint64_t threads = 1;
    uint64_t starttime = 0;
    // Where the program's code lies (0 when the kernel does not show it): a new program run in
    // the same process (exec) moves it.
    uint64_t startcode = 0;
    uint64_t endcode = 0;
};

// The line of /proc/<pid>/stat read; nothing when it is not one. The name is a process's own
// choice (any bytes but NUL, parentheses and spaces included): it is what lies between the
// first "(" and the last ")".
std::optional<ProcStat> parseStat(std::string_view text);

}  // namespace mac::sim
