// A process's line of /proc/<pid>/stat, as the task manager reads every process's. The name in it
// is the process's own choice: any bytes but NUL, parentheses, spaces and newlines included.
// Reading must never crash, and the name read back is the process's whole name.
//
// The input: the name, a NUL byte, then the fields that follow it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sim/ProcStat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    if (split == std::string_view::npos)
        return 0;
    const std::string_view name = input.substr(0, split), fields = input.substr(split + 1);
    const std::string line = "4242 (" + std::string(name) + ") " + std::string(fields) + "\n";
    const auto stat = mac::sim::parseStat(line);
    // The kernel's fields hold no parenthesis; with one the name's end cannot be told.
    if (stat && fields.find(')') == std::string_view::npos && stat->comm != name)
        std::abort();
    return 0;
}
