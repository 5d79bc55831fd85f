#pragma once

#include "platform/ui/Picture.h"

namespace cv::AppIcon {

// The application's icon at `size` points: the workspace's icon of the running bundle, or a
// drawn blue tile with the initial when the workspace has none.
mac::Picture picture(double size);

}  // namespace cv::AppIcon
