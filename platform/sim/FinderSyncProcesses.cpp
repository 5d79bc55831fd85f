// The system's answer to "is this process our Finder Sync extension": only the simulated
// Finder's extension host knows which processes it started and has not reaped.
#include "platform/FinderSync.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/FinderSyncHost.h"

namespace mac {

bool isFinderSyncExtensionProcess(int32_t pid, const std::filesystem::path& extensionBundle) {
    if (pid <= 0 || !sim::Desktop::exists())
        return false;
    for (const auto& app : sim::Desktop::shared().apps())
        if (auto* finder = dynamic_cast<sim::Finder*>(app.get()))
            if (finder->syncHost().startedExtension(pid, extensionBundle))
                return true;
    return false;
}

}  // namespace mac
