/*
 * Answers where the standard folders are by asking the current simulated home on each call, so no
 * path is cached here. temporary() and makePrivateFolder() also create folders on disk and report
 * failure as an empty path. Since makePrivateFolder() refuses an empty parent, the result of
 * temporary() can be passed straight to it and only the final path checked.
 */
#include "platform/FileLocations.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/sim/SimHome.h"

namespace mac {

namespace fs = std::filesystem;

fs::path FileLocations::home() {
    return sim::currentHome().root();
}
fs::path FileLocations::desktop() {
    return sim::currentHome().desktop();
}
fs::path FileLocations::bin() {
    return sim::currentHome().root() / ".Trash";
}
fs::path FileLocations::documents() {
    return sim::currentHome().documents();
}
fs::path FileLocations::downloads() {
    return sim::currentHome().downloads();
}
// The simulated Mac's root holds both: its "Applications" stands for "/Applications" too.
fs::path FileLocations::systemApplications() {
    return sim::currentHome().applications();
}

fs::path FileLocations::applications() {
    return sim::currentHome().applications();
}
fs::path FileLocations::library() {
    return sim::currentHome().library();
}
fs::path FileLocations::logs() {
    return sim::currentHome().logs();
}
fs::path FileLocations::preferences() {
    return sim::currentHome().preferences();
}
fs::path FileLocations::applicationSupport() {
    return sim::currentHome().applicationSupport();
}
fs::path FileLocations::caches() {
    return sim::currentHome().caches();
}
fs::path FileLocations::launchAgents() {
    return sim::currentHome().launchAgents();
}
fs::path FileLocations::systemLaunchAgents() {
    return sim::currentHome().systemLibrary() / "LaunchAgents";
}
fs::path FileLocations::systemLaunchDaemons() {
    return sim::currentHome().systemLibrary() / "LaunchDaemons";
}

fs::path FileLocations::temporary() {
    // The session's folder is this user's alone; its tmp folder stands in for the per-user
    // temporary folder a Mac gives each user.
    fs::path folder = sim::currentHome().session() / "tmp";
    std::error_code ec;
    // An existing folder is not an error here. The permissions are set on each call, so a folder
    // left open to others is narrowed to its owner again.
    fs::create_directories(folder, ec);
    if (ec || ::chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

fs::path FileLocations::makePrivateFolder(const fs::path& parent, std::string_view prefix) {
    // An empty parent would make the pattern relative to the working directory, and a slash in the
    // prefix would place the folder somewhere other than directly in `parent`.
    if (parent.empty() || prefix.find('/') != std::string_view::npos)
        return {};
    // mkdtemp() overwrites the six X characters in place to form an unused name and creates the
    // folder for its owner only. The string must therefore be writable, and afterwards it holds
    // the path that was made.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

}  // namespace mac
