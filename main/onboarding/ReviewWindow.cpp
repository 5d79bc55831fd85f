#include "main/onboarding/ReviewWindow.h"

namespace cv {

ReviewWindow& ReviewWindow::shared() {
    static ReviewWindow instance;
    return instance;
}

}  // namespace cv
