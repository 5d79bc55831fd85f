#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// The file work of the New menu: Windows-style numbering of taken names, the folders a request
// may create in, documents made exclusively (never over an existing item), and the user's
// templates folder.
namespace NewItemFiles {

namespace fs = std::filesystem;

// Numbering gives up after this many names.
constexpr int maxNumber = 10000;

// The name with a number: "New Text Document (2).txt" for 2, the name itself for 1. The number
// goes before the last extension only; a name without one gets " (2)" at its end.
std::string numberedName(std::string_view name, int number);

// The first candidate of `numberedName` for which no item of any kind (file, folder, link, also
// a dangling one) exists in the folder.
fs::path uniqueURL(std::string_view name, const fs::path& folder);

// The folder a request from outside may create in: `path` with every link and ".." resolved,
// which must be a directory inside `home` (the home folder itself included), and not inside an
// application or extension bundle. Nothing otherwise. A path too long to resolve in one call is
// taken as written and opened one component at a time, and must hold no link.
std::optional<fs::path> requestFolder(const std::string& path, const fs::path& home);

// What making a document gave: its path, or why it failed.
struct Made {
    std::optional<fs::path> path;
    std::string error;
};

// Makes a document in `folder` under the first free number of `name`, with the bytes of `source`
// (a template: a regular file, or a folder copied whole with its links as links) or empty. The
// file is created exclusively through a handle on the folder, so nothing is ever overwritten and
// a name taken meanwhile moves on to the next number; a folder inside `home` is reached from a
// handle on the home without following a link, and one beyond the system's path limit is opened
// one component at a time. Nothing opened can wait (a pipe is refused), a folder template is
// never copied into itself, and a failed copy leaves nothing behind. Its dates are now.
Made create(const fs::path& home, const fs::path& folder, std::string_view name,
            const std::optional<fs::path>& source);

// The user's templates: the folder's regular files and folders (links, pipes, sockets and devices
// are not offered), hidden ones and `aboutFileName` left out, sorted by name as the user's locale
// (or `locale`) orders names, letter case aside. Empty when the folder is missing or unreadable.
std::vector<fs::path> userTemplates(const fs::path& folder, std::string_view locale = {});

// The file that explains the templates folder, and its text.
inline constexpr std::string_view aboutFileName = "About this folder.txt";
inline constexpr std::string_view aboutText =
    "Files you put in this folder appear in Corvalen's New menu (right-click an empty part of a Finder "
    "window, then New › More…). Choosing one puts a copy in that folder: handy for an invoice "
    "spreadsheet, a letterhead or a checklist you use often.\n";

}  // namespace NewItemFiles

}  // namespace cv
