// The lines a Finder Sync extension writes to the host: greetings and menu replies. Reading them
// must never crash, and a menu read must stay within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/apps/FinderSyncReply.h"

namespace {

bool withinLimits(const std::vector<mac::sim::FinderSyncMenuEntry>& entries, int depth) {
    if (entries.size() > mac::sim::FinderSyncReply::maxItems ||
        depth > mac::sim::FinderSyncReply::maxDepth + 1)
        return false;
    for (const auto& entry : entries)
        if (!withinLimits(entry.submenu, depth + 1))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!mac::sim::FinderSyncReply::greeting(line, error) && error.empty())
        std::abort();
    error.clear();
    auto menu = mac::sim::FinderSyncReply::menu(line, error);
    if (menu ? !withinLimits(*menu, 0) : error.empty())
        std::abort();
    return 0;
}
