#pragma once

namespace cv::ReviewPrompt {

// Starts the checks whether to ask for a review. Until the prompt is built it does nothing.
inline void start() {}

}  // namespace cv::ReviewPrompt
