#pragma once

#include <string>
#include <vector>

namespace mac::sim {

// The names of the session's pasteboards that exist now (used or written, not released).
std::vector<std::string> pasteboardNames();

}  // namespace mac::sim
