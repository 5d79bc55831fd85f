#include "main/onboarding/MoveToApplications.h"

namespace cv::MoveToApplications {

bool offerIfNeeded() {
    return false;
}

}  // namespace cv::MoveToApplications
