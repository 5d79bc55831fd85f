#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mac::Bookmark {

// File bookmarks: data that names an item on disk so that it can be found again later, as
// Finder keeps its recent folders.

// A bookmark of the item at `path`; nothing when no item is there.
std::optional<std::vector<uint8_t>> create(const std::string& path);
// The path the bookmark leads to now, resolved without asking the user and without mounting
// volumes; nothing when the data is no bookmark or its item cannot be found.
std::optional<std::string> resolve(const std::vector<uint8_t>& data);

}  // namespace mac::Bookmark
