#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/Workspace.h"

namespace cv {

// One row of the Processes page: an application with every helper inside its bundle, or the
// processes outside any bundle that share an executable name.
struct ProcessGroup {
    // The bundle path, or "proc:" and the process name.
    std::string key;
    std::string name;
    // The bundle's icon, shared with the sampler's cache; none for groups without a bundle.
    std::shared_ptr<const mac::Image> icon;
    // In the order the processes were listed.
    std::vector<int32_t> pids;
    // The application's own process when it is among `pids`, else the first one listed.
    int32_t mainPID = 0;
    bool isApp = false;
    // Share of the whole machine's CPU capacity in percent, summed over the processes.
    double cpu = 0;
    // Footprints summed, in bytes.
    uint64_t memory = 0;
    int windows = 0;
    bool notResponding = false;
    // Every process of the group has ended and waits for its parent to collect it.
    bool exited = false;
    std::optional<mac::RunningApplication> app;
    // Each pid's start time, so that a signal reaches only the process that was listed.
    std::vector<uint64_t> startTimes;
};

}  // namespace cv
