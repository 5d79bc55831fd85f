#pragma once

#include <string>

namespace mac::sim {

// The program that runs for a Mac path: the Mac's own command-line tools that Corvalen uses
// ("/usr/bin/defaults", "/usr/bin/pluginkit", "/usr/bin/tccutil", "/usr/bin/open") are the
// simulated Mac's tools in the build's tools folder; every other path runs as it is.
std::string resolvedExecutable(const std::string& path);

// A shell script as the simulated Mac's shell sees it: each of those tool paths standing as a
// command word is replaced by the simulated tool's path, quoted. Only the script changes, never
// the arguments passed to it.
std::string scriptForSimulatedShell(const std::string& script);

}  // namespace mac::sim
