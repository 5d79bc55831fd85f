#pragma once

namespace cv::CopyPath {

// Notes that the copy-path key was pressed, so that the paths Finder copies can be tidied. Until
// copy path is built it does nothing.
inline void started() {}

}  // namespace cv::CopyPath
