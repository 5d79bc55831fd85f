#include "platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/sim/SimHome.h"

namespace mac {

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::string Logger::render(std::string_view format, std::initializer_list<LogArgument> arguments) {
    std::vector<const LogArgument*> args;
    for (const auto& a : arguments)
        args.push_back(&a);
    size_t next = 0;
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        size_t end = i + 1;
        if (format[end] == '%') {
            out += '%';
            i = end;
            continue;
        }
        bool forcedPrivate = false;
        if (format[end] == '{') {
            size_t close = format.find('}', end);
            if (close == std::string_view::npos) {
                out += format[i];
                continue;
            }
            forcedPrivate = format.substr(end + 1, close - end - 1) == "private";
            end = close + 1;
        }
        while (end < format.size() && (format[end] == 'l' || format[end] == 'z'))
            ++end;
        if (end >= format.size()) {
            out += format.substr(i);
            break;
        }
        const LogArgument* a = next < args.size() ? args[next++] : nullptr;
        if (!a)
            out += "(null)";
        else if (a->isPrivate || forcedPrivate)
            out += "<private>";
        else
            out += a->text;
        i = end;
    }
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

void Logger::log(std::string_view format, std::initializer_list<LogArgument> arguments) const {
    // The simulated system keeps its log in its own folder; without a simulated home there is
    // nowhere to keep it.
    if (!std::getenv("CORVALEN_HOME"))
        return;
    std::string line = subsystem_ + " [" + category_ + "] " + render(format, arguments) + "\n";
    std::string file = (sim::currentHome().system() / "unified.log").string();
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A log with a second name (a hard link) may be a file outside the simulated Mac: not written.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        return;
    }
    // One write, so lines of several processes never interleave.
    [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace mac
