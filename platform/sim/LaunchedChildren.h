#pragma once

#include <cstddef>

namespace mac::sim {

// How many processes started with `ChildProcess::launch` (which nobody waits for) still run.
size_t launchedChildrenRunning();

}  // namespace mac::sim
