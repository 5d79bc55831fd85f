#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mac::sim {

// The arguments of a command line as the kernel keeps it (/proc/PID/cmdline): each one ends
// with a NUL byte; a last one without its NUL counts too.
std::vector<std::string> splitCommandLine(std::string_view bytes);

}  // namespace mac::sim
