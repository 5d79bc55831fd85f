#pragma once

// Where the build put things. The simulation, tools, tests and benchmarks name these folders
// through the CORVALEN_*_DIR macros, which call these functions: only BuildPaths.cpp holds the
// absolute paths, so every other object file is the same in any clone of the repository and
// compiler caches can share it.

namespace mac::sim::buildPaths {
const char* sourceDir();
const char* buildDir();
const char* resourcesDir();
const char* toolsDir();
}  // namespace mac::sim::buildPaths
