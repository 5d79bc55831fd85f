#include "main/onboarding/ReviewPrompt.h"

namespace cv::ReviewPrompt {

namespace {
const void* anchorButton = nullptr;
}

void setAnchor(const void* button) {
    anchorButton = button;
}

const void* anchor() {
    return anchorButton;
}

void start() {}

}  // namespace cv::ReviewPrompt
