#include "main/switcher/WindowSwitcher.h"

#include "main/core/look/RoundedMask.h"

namespace cv {

mac::Picture WindowSwitcher::roundedMask(double radius) {
    return cv::roundedMask(radius);
}

}  // namespace cv
