#pragma once

#include <string>
#include <vector>

namespace mac::sim {

// How often the system beeped in this process.
int beepCount();
// The named system sounds played in this process, oldest first.
std::vector<std::string> soundsPlayed();

}  // namespace mac::sim
