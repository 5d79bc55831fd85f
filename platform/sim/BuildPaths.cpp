/*
 * Returns the build's folder paths, each fixed at compile time by a macro that the build defines.
 */
#include "platform/sim/BuildPaths.h"

namespace mac::sim::buildPaths {

const char* sourceDir() { return CORVALEN_BUILD_PATH_SOURCE; }
const char* buildDir() { return CORVALEN_BUILD_PATH_BUILD; }
const char* resourcesDir() { return CORVALEN_BUILD_PATH_RESOURCES; }
const char* toolsDir() { return CORVALEN_BUILD_PATH_TOOLS; }

}  // namespace mac::sim::buildPaths
