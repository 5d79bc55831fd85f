#pragma once

namespace cv::CrashReports {

// Starts crash capture. Until it is built it does nothing.
inline void start() {}

}  // namespace cv::CrashReports
