#pragma once

namespace cv::WindowPreviews {

// Checks the Screen Recording permission for window pictures. Until window pictures are built
// it does nothing.
inline void checkPermission() {}

}  // namespace cv::WindowPreviews
