#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mac {

// One value for a log message. A private value is kept out of the stored log, which shows
// "<private>" in its place.
struct LogArgument {
    std::string text;
    bool isPrivate = false;

    LogArgument(std::string t) : text(std::move(t)) {}
    LogArgument(const char* t) : text(t) {}
    static LogArgument privateValue(std::string t) {
        LogArgument a(std::move(t));
        a.isPrivate = true;
        return a;
    }
};

// A logger of the system's unified log, for one subsystem and category. Messages are kept at
// the default level; the format's "%s", "%{public}s", "%{private}s", "%lu" and "%d" are filled
// from the arguments in order. Logging never fails the caller.
class Logger {
  public:
    Logger(std::string subsystem, std::string category);
    void log(std::string_view format, std::initializer_list<LogArgument> arguments = {}) const;

    // The message as the log stores it.
    static std::string render(std::string_view format, std::initializer_list<LogArgument> arguments);

  private:
    std::string subsystem_;
    std::string category_;
};

}  // namespace mac
