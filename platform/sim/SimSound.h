#pragma once

namespace mac::sim {

// How often the system beeped in this process.
int beepCount();

}  // namespace mac::sim
