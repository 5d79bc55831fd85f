/*
 * Cuts a buffer at its NUL bytes into arguments; two NULs in a row give an empty one, so "a\0\0b"
 * yields "a", "" and "b".
 */
#include "platform/sim/CommandLine.h"

namespace mac::sim {

std::vector<std::string> splitCommandLine(std::string_view bytes) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        result.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace mac::sim
