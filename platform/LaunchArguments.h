#pragma once

#include <string>
#include <vector>

namespace mac {

// The arguments the application was launched with; the first is the program's path.
const std::vector<std::string>& launchArguments();

}  // namespace mac
