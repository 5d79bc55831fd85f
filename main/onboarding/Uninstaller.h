#pragma once

#include <string_view>

namespace cv::Uninstaller {

// The quiet finish of the uninstaller for the launch argument "--uninstall": ends by printing
// "Corvalen uninstalled" and exiting with status 0. Removing the data comes with the
// uninstaller itself.
[[noreturn]] void runSilently();

}  // namespace cv::Uninstaller
