/*
 * Keeps one process-wide list of launch arguments, read from /proc on first request unless
 * setLaunchArguments has supplied one before. Both paths take the same lock, so concurrent first
 * calls fill it once.
 */
#include "platform/LaunchArguments.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/sim/CommandLine.h"
#include "platform/sim/SimHome.h"

namespace mac {

namespace {

struct Arguments {
    std::mutex lock;
    // Unset means not yet read, which differs from an empty list: an empty list that was set is
    // returned as it is.
    std::optional<std::vector<std::string>> values;
};

Arguments& arguments() {
    static Arguments args;
    return args;
}

// The process's own command line, as the kernel keeps it: NUL-terminated arguments.
std::vector<std::string> commandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return sim::splitCommandLine(all);
}

}  // namespace

const std::vector<std::string>& launchArguments() {
    auto& args = arguments();
    std::lock_guard lock(args.lock);
    if (!args.values)
        args.values = commandLine();
    return *args.values;
}

namespace sim {

void setLaunchArguments(std::vector<std::string> values) {
    auto& args = arguments();
    std::lock_guard lock(args.lock);
    args.values = std::move(values);
}

}  // namespace sim

}  // namespace mac
