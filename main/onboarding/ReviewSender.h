#pragma once

namespace cv::ReviewSender {

// Resends a stored pending review now and then.
void startRetrying();

}  // namespace cv::ReviewSender
