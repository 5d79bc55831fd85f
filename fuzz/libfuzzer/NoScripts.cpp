// Scripts in the fuzz programs, which do not link the simulated desktop that answers them: a
// script sent runs nowhere and gives the error of an application that is not running.
#include "platform/AppleScript.h"

namespace mac::AppleScript {

ScriptResult run(std::string_view) {
    return {std::nullopt, ScriptError{applicationNotRunning, std::nullopt}};
}

int32_t permissionToAutomate(const std::string&, bool) {
    return applicationNotRunning;
}

}  // namespace mac::AppleScript
