#include "main/onboarding/Uninstaller.h"

#include <cstdio>
#include <cstdlib>

namespace cv::Uninstaller {

void runSilently() {
    std::puts("Corvalen uninstalled");
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace cv::Uninstaller
