#pragma once

namespace cv::CrashReports {

// Starts crash capture. Until it is built it only records that it was started.
void start();
bool started();

}  // namespace cv::CrashReports
