#pragma once

namespace cv::WindowPreviews {

// Checks the Screen Recording permission for window pictures. Until window pictures are built
// it only counts the checks.
void checkPermission();
int permissionChecks();

}  // namespace cv::WindowPreviews
