#include "main/selftest/CheckCatalogue.h"

#include "main/app/AppDelegate.h"
#include "main/selftest/FeatureChecks.h"

namespace cv {

void addFeatureChecks([[maybe_unused]] FeatureChecks& checks, [[maybe_unused]] AppDelegate& app) {
    // One table of checks per group, in number order; a group not built yet adds nothing.
    // 1–14
    // 15–29
    // 30–39
    // 40–51
    // 52–61
    // 62–67
    // 68–74
    // 75–81
}

}  // namespace cv
