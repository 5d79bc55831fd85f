#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/Geometry.h"

namespace mac::sim {

// Where Finder keeps the icon positions of a folder between its runs: one small file per
// folder in its own support folder of the simulated home, written whenever a position changes.
class FinderIconStore {
  public:
    // `root` is the support folder that holds one file per folder.
    explicit FinderIconStore(std::filesystem::path root) : root_(std::move(root)) {}

    // The positions stored for `folder`, by icon key; empty when none are stored or the file is
    // damaged.
    std::map<std::string, Point> load(const std::filesystem::path& folder) const;
    // Replaces the stored positions of `folder`; false when the file could not be written.
    bool save(const std::filesystem::path& folder, const std::map<std::string, Point>& positions) const;

    // The file that holds a folder's positions.
    std::filesystem::path fileFor(const std::filesystem::path& folder) const;

  private:
    std::filesystem::path root_;
};

}  // namespace mac::sim
