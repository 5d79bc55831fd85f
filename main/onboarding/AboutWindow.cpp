#include "main/onboarding/AboutWindow.h"

namespace cv {

AboutWindow& AboutWindow::shared() {
    static AboutWindow instance;
    return instance;
}

}  // namespace cv
