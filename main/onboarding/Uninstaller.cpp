#include "main/onboarding/Uninstaller.h"

#include <cstdio>
#include <cstdlib>

namespace cv::Uninstaller {

void runSilently() {
    std::fputs("The uninstaller is not available in this version of Corvalen; nothing was removed.\n",
               stderr);
    std::fflush(stderr);
    // The status of a service that is not available.
    std::exit(69);
}

}  // namespace cv::Uninstaller
