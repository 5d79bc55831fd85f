#pragma once

namespace cv::ReviewPrompt {

// The status-item button the prompt points at; without one no prompt is shown.
void setAnchor(const void* button);
const void* anchor();
// Starts the checks whether to ask for a review.
void start();

}  // namespace cv::ReviewPrompt
