/*
 * Counts the calls to checkPermission() and reports the total.
 */
#include "main/switcher/WindowPreviews.h"

namespace cv::WindowPreviews {

namespace {
int checks = 0;
}

void checkPermission() {
    ++checks;
}

int permissionChecks() {
    return checks;
}

}  // namespace cv::WindowPreviews
