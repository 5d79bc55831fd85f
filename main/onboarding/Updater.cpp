#include "main/onboarding/Updater.h"

namespace cv::Updater {

void controller() {}
void checkOnLaunch() {}
void checkNow() {}

}  // namespace cv::Updater
