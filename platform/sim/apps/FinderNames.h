#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mac::sim::FinderNames {

// Finder's order of names: case-insensitive, with runs of digits compared by their value, so
// "file 2" comes before "File 10". Equal names under that rule fall back to plain byte order.
bool less(const std::string& a, const std::string& b);

// The name Finder shows for a folder: its last path component, the disk's name for "/".
std::string displayName(const std::filesystem::path& path);
inline constexpr const char* diskName = "Macintosh HD";

// The name Finder shows for an item: a file's extension is hidden unless the user asked to see
// every extension ("AppleShowAllExtensions"); folders and names with no extension show whole.
std::string shownName(const std::string& name, bool isFolder, bool showAllExtensions);

// How many bytes of a file name a rename selects at first: the name without its extension
// (folders, and names with no dot or only a leading dot, select the whole name).
size_t stemLength(const std::string& name, bool isFolder);

// A name not yet taken in `folder`: `base` itself, else "base 2", "base 3"... (the number goes
// before the extension).
std::string unusedName(const std::filesystem::path& folder, const std::string& base);

// The entries of a folder that Finder shows (hidden names left out), sorted Finder's way,
// folders first when asked. Nothing when the folder cannot be read.
struct Entry {
    std::string name;
    bool isFolder = false;
};
std::vector<Entry> list(const std::filesystem::path& folder, bool foldersFirst);

}  // namespace mac::sim::FinderNames
