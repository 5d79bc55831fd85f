#pragma once

#include <array>
#include <optional>
#include <string>

#include "main/core/fixes/Fix.h"

namespace cv {

// The state the status menu shows, gathered at the moment it opens.
struct StatusMenuState {
    std::optional<std::string> updateVersion;
    std::string shortVersion = "?";
    std::string build = "?";
    bool tapsInstalled = false;
    bool paused = false;
    std::string pausedUntil;
    std::optional<std::string> frontBundle;
    std::string ownBundle;
    std::string frontName;
    bool frontExcluded = false;
    // Keep on top may act and there is a front window to pin.
    bool keepOnTopOffered = false;
    bool frontPinned = false;
    std::optional<std::string> keepOnTopShortcut;
    std::array<bool, Fix::count> switchedOn{};
};

}  // namespace cv
