#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mac {

// What the file manager did with one item.
struct FileResult {
    // Where the item is now (in the Bin); empty when it could not be moved.
    std::optional<std::filesystem::path> newPath;
    // Why it could not, in the system's words.
    std::string error;
    bool ok() const { return newPath.has_value(); }
};

// The file manager's operations that have no standard-library counterpart.
namespace FileManager {

// Moves an item (a symbolic link as the link itself) into the user's Bin, under its own name or,
// when the Bin holds that name already, a unique one.
FileResult trashItem(const std::filesystem::path& item);

// What reading a small file came to: its bytes, or why it was not read.
struct ReadResult {
    std::optional<std::string> bytes;
    std::string error;
};

// The content of the regular file at `path` (a symbolic link is followed) when it holds at most
// `limit` bytes. A larger file, a folder, a pipe, a socket or a device is refused without
// reading from it, as is a file that cannot be opened.
ReadResult readRegularFile(const std::filesystem::path& path, size_t limit);

}  // namespace FileManager

}  // namespace mac
