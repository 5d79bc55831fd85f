#include "main/onboarding/CrashReports.h"

namespace cv::CrashReports {

namespace {
bool running = false;
}

void start() {
    running = true;
}

bool started() {
    return running;
}

}  // namespace cv::CrashReports
