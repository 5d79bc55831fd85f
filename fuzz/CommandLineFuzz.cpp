// The launch arguments as read from the kernel's record of the command line: splitting must
// never crash and must keep every byte but the separators.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sim/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string joined;
    for (const auto& argument : mac::sim::splitCommandLine(bytes)) {
        if (argument.find('\0') != std::string::npos)
            std::abort();
        joined += argument;
        joined += '\0';
    }
    std::string expected(bytes);
    if (!expected.empty() && expected.back() != '\0')
        expected += '\0';
    if (joined != expected)
        std::abort();
    return 0;
}
