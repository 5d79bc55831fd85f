// What the tests of the repository's shell scripts share: a scratch folder and a way to run a
// script and see what it wrote.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/ChildProcess.h"

namespace cv::test {

// A new empty folder, removed with everything in it at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvalen-scripts.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text, bool executable = false) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
}

}  // namespace cv::test
