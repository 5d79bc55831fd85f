#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mac::sim {

// One item of a Finder Sync extension's menu as its reply names it: a separator, or a title with
// a tag (handed back when it is chosen) or a submenu.
struct FinderSyncMenuEntry {
    bool separator = false;
    std::string title;
    std::string tag;
    bool hasSubmenu = false;
    std::vector<FinderSyncMenuEntry> submenu;
};

// Reads the lines a Finder Sync extension writes (see FinderSyncHost.h). Every field is checked
// for presence and type; a line with any part missing or of the wrong type is refused as a whole,
// and `error` says what was wrong.
struct FinderSyncReply {
    // Menus nest no deeper than this and hold no more items; further items are left out.
    static constexpr int maxDepth = 4;
    static constexpr size_t maxItems = 64;

    // {"directories": ["/folder", ...]}
    static std::optional<std::vector<std::filesystem::path>> greeting(std::string_view line,
                                                                      std::string& error);
    // {"items": [ITEM, ...]}
    static std::optional<std::vector<FinderSyncMenuEntry>> menu(std::string_view line, std::string& error);
};

}  // namespace mac::sim
