#pragma once

namespace cv::CopyPath {

// Notes that the copy-path key was pressed, so that the paths Finder copies can be tidied. Until
// copy path is built it only counts.
int& startedCount();
inline void started() {
    ++startedCount();
}

}  // namespace cv::CopyPath
