#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace cv::test {

// A file's whole content, empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace cv::test
