#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cv {

// One scripted test of the self-test, called by its part name.
struct SelfTestPart {
    std::string name;
    // Runs the test; `folder` is the run's private folder, given to the tests that take it.
    std::function<void(const std::filesystem::path& folder)> test;
    bool takesFolder = false;
    // The names of the result lines it writes, in order.
    std::vector<std::string> checkNames;
    // The names it writes only when something is missing or fails before its checks.
    std::vector<std::string> failureNames;
};

}  // namespace cv
