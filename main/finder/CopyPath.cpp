#include "main/finder/CopyPath.h"

namespace cv::CopyPath {

int& startedCount() {
    static int count = 0;
    return count;
}

}  // namespace cv::CopyPath
