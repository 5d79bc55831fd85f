#include "platform/sim/SimRoot.h"

#include <climits>
#include <cstdlib>

#include "platform/sim/SimHome.h"

namespace mac::sim {

namespace fs = std::filesystem;

namespace {

// The path with every link and ".." resolved, or nothing when it does not exist.
std::optional<fs::path> realPath(const fs::path& path) {
    if (path.empty())
        return std::nullopt;
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return fs::path(buffer);
}

}  // namespace

SimRoot::SimRoot(const fs::path& root) : root_(realPath(root).value_or(fs::path())) {}

SimRoot SimRoot::current() {
    return SimRoot(currentHome().root());
}

fs::path SimRoot::mapped(const fs::path& path) const {
    if (!path.is_absolute() || root_.empty() || resolve(path))
        return path;
    // A path that leads outside through a link inside the root stays as typed, and is refused
    // where it is used.
    for (fs::path p = path.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (contains(realPath(p).value_or(fs::path())))
            return path;
    fs::path inside = path.relative_path().lexically_normal();
    return inside.empty() || inside == "." ? root_ : (root_ / inside).lexically_normal();
}

bool SimRoot::contains(const fs::path& resolved) const {
    if (root_.empty())
        return false;
    auto r = root_.begin();
    auto p = resolved.begin();
    for (; r != root_.end(); ++r, ++p) {
        if (p == resolved.end() || *p != *r)
            return false;
    }
    return true;
}

std::optional<fs::path> SimRoot::resolve(const fs::path& path) const {
    auto resolved = realPath(path);
    if (!resolved || !contains(*resolved))
        return std::nullopt;
    return resolved;
}

bool SimRoot::holdsItem(const fs::path& path) const {
    // Not normalised by text: the kernel resolves ".." after a link from where the link leads.
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return false;
    return resolve(path.parent_path()).has_value();
}

bool SimRoot::isRoot(const fs::path& path) const {
    auto resolved = realPath(path);
    return resolved && !root_.empty() && *resolved == root_;
}

}  // namespace mac::sim
