#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/core/fixes/Fix.h"

namespace cv {

// A fix's key table: an intro sentence, then groups of key caps, each with what the keys do.
// Five fixes have one; it is built afresh on every call, so the tables that show the user's
// shortcuts show the current ones.
struct KeyList {
    struct Item {
        std::string keys;
        std::string what;
        bool operator==(const Item&) const = default;
    };
    struct Group {
        std::optional<std::string> heading;
        std::vector<Item> items;
        bool operator==(const Group&) const = default;
    };

    std::optional<std::string> intro;
    std::vector<Group> groups;

    // The table of `fix`, or nothing for a fix without one. `activityMonitor`: the task
    // manager shortcut opens Activity Monitor.
    static std::optional<KeyList> of(Fix fix, bool activityMonitor);
};

}  // namespace cv
