#pragma once

#include <filesystem>
#include <optional>

namespace mac::sim {

// The simulated Mac's root folder: the folder that holds its home folders, Applications, Volumes
// and the rest. The simulated apps work on files inside it only, so that trying things on the
// simulated Mac never touches the machine's own files. Paths are resolved (symbolic links
// included) before they are checked.
class SimRoot {
  public:
    explicit SimRoot(const std::filesystem::path& root);
    // The root of the home in use.
    static SimRoot current();

    // The place `path` leads to, every link followed, when it exists inside the root (the root
    // itself included); else nothing. For folders to show and files to open.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& path) const;
    // Whether `path` names an item strictly inside the root: its parent resolved, its last part
    // taken as it is (a link is the link itself, not what it leads to). For items to rename,
    // move, copy or delete.
    bool holdsItem(const std::filesystem::path& path) const;
    // An absolute path as the simulated Mac reads it: one that leads inside the root stays as
    // it is; any other is taken from the root down ("/" is the root itself, "/Users" the root's
    // Users), so that it never names the machine's own files. Relative paths stay as they are.
    std::filesystem::path mapped(const std::filesystem::path& path) const;
    // Whether `path` is the root itself.
    bool isRoot(const std::filesystem::path& path) const;

  private:
    bool contains(const std::filesystem::path& resolved) const;
    std::filesystem::path root_;  // resolved; empty when the root does not exist
};

}  // namespace mac::sim
