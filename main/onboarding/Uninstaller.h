#pragma once

#include <string_view>

namespace cv::Uninstaller {

// The quiet uninstall for the launch argument "--uninstall". Until the uninstaller is built it
// removes nothing, says so and exits with a failure status.
[[noreturn]] void runSilently();

}  // namespace cv::Uninstaller
