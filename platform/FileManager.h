#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The folders at which the mounted volumes other than the startup volume begin, as the file
// manager lists them.
std::vector<std::filesystem::path> mountedVolumes();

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

// What copying an item came to.
struct CopyResult {
    enum class Status { copied, intoItself, failed };
    Status status = Status::failed;
    // Why it failed, in the system's words; empty when copied.
    std::string error;
    // The system's error number behind a failure (EEXIST: the new name is taken); 0 when none.
    int errorNumber = 0;
    bool ok() const { return status == Status::copied; }
};

// Copies the item `name` of the folder open as `fromFolder` to the new name `toName` in the folder
// open as `toFolder`, as the file manager copies: a symbolic link as the link itself (inside a
// folder too, so a copy never reaches outside the folder copied), a regular file with its bytes
// and permissions, a folder with what it holds. Pipes, sockets and devices inside a folder are
// left out; one at the top is refused. Nothing is opened in a way that waits. A folder is never
// copied into itself or into one of its subfolders (`intoItself`). `toName` must not exist yet;
// a failed copy leaves nothing behind.
CopyResult copyItemAt(int fromFolder, std::string_view name, int toFolder, std::string_view toName);
// The same with paths: the last part of `from` is taken as it is (a link is the link), and
// `to`'s folder must exist.
CopyResult copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace FileManager

}  // namespace mac
