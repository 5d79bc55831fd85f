#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace cv {

// The file of one journal that puts back what a run changed: private (0600) from its first byte,
// replaced atomically at every write so that a crash leaves the old or the new file whole, never
// part of one, and set aside when it cannot be read, kept for a person to look at.
class JournalFile {
  public:
    explicit JournalFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }
    bool exists() const;

    // The whole file, empty when it cannot be read.
    std::string text() const;
    // The file as JSON: a discarded value (`is_discarded()`) when it is missing or not JSON.
    nlohmann::json read() const;

    // Replaces the file, making its folder when missing; false, with the old file untouched,
    // when the new one cannot be written.
    bool writeText(std::string_view text) const;
    bool write(const nlohmann::json& journal) const;
    void remove() const;
    // Moves the file out of the way, to its name followed by ".unreadable-" and the seconds
    // since the epoch; removed when it cannot be moved, so that it is never read twice.
    void setAside() const;

  private:
    std::filesystem::path path_;
};

}  // namespace cv
