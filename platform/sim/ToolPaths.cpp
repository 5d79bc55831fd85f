/*
 * Swaps the paths of four Mac command-line tools for programs in the build's tools folder, both
 * for a path that is run directly and for paths inside a shell script. Both routes read one table,
 * so a tool added there works in each.
 */
#include "platform/sim/ToolPaths.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/sim/SimHome.h"

namespace mac::sim {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> macTools = {{
    {"/usr/bin/defaults", "defaults"},
    {"/usr/bin/pluginkit", "pluginkit"},
    {"/usr/bin/tccutil", "tccutil"},
    {"/usr/bin/open", "open"},
}};

std::string toolPath(std::string_view name) {
    return std::string(CORVALEN_TOOLS_DIR) + "/" + std::string(name);
}

bool startsWord(char c) {
    return std::string_view(" \t\n;&|(`").find(c) != std::string_view::npos;
}

bool endsWord(char c) {
    return std::string_view(" \t\n;&|)`<>").find(c) != std::string_view::npos;
}

}  // namespace

std::string resolvedExecutable(const std::string& path) {
    for (const auto& [macPath, name] : macTools) {
        if (path == macPath)
            return toolPath(name);
    }
    return path;
}

std::string scriptForSimulatedShell(const std::string& script) {
    std::string out;
    size_t i = 0;
    while (i < script.size()) {
        bool replaced = false;
        // A path counts only as a whole word: in "/usr/bin/open x" it is replaced, in
        // "/usr/bin/opendiff" it is not, since "d" ends no word.
        if (i == 0 || startsWord(script[i - 1])) {
            for (const auto& [macPath, name] : macTools) {
                const size_t end = i + macPath.size();
                if (script.compare(i, macPath.size(), macPath) == 0 &&
                    (end == script.size() || endsWord(script[end]))) {
                    out += shellQuoted(toolPath(name));
                    // Continues after the Mac path, so the inserted text is never scanned itself.
                    i = end;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += script[i++];
    }
    return out;
}

}  // namespace mac::sim
