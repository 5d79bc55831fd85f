#include "main/onboarding/ReviewSender.h"

namespace cv::ReviewSender {

void startRetrying() {}

}  // namespace cv::ReviewSender
