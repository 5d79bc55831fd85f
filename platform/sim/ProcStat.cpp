#include "platform/sim/ProcStat.h"

#include <cstdlib>

namespace mac::sim {

std::optional<ProcStat> parseStat(std::string_view text) {
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcStat s;
    s.comm = std::string(text.substr(open + 1, close - open - 1));
    // Fields after the name, counted from 3 (the state). The text ends in a newline, never
    // inside a number, so the scan stops at the end of what was read.
    const std::string rest(text.substr(close + 1));
    const char* p = rest.c_str();
    while (*p == ' ')
        ++p;
    s.state = *p;
    int field = 2;
    while (*p && field < 27) {
        while (*p == ' ')
            ++p;
        ++field;
        char* end = nullptr;
        unsigned long long v = std::strtoull(p, &end, 10);
        if (field == 9)
            s.flags = v;
        else if (field == 14)
            s.utime = v;
        else if (field == 15)
            s.stime = v;
        else if (field == 20)
            s.threads = v;
        else if (field == 22)
            s.starttime = v;
        else if (field == 26)
            s.startcode = v;
        else if (field == 27)
            s.endcode = v;
        while (*p && *p != ' ')
            ++p;
    }
    if (field < 22)
        return std::nullopt;
    return s;
}

}  // namespace mac::sim
