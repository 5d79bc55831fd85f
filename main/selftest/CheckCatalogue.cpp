#include "main/selftest/CheckCatalogue.h"

#include "main/app/AppDelegate.h"
#include "main/selftest/ExplorerAndNewMenuChecks.h"
#include "main/selftest/FeatureChecks.h"
#include "main/selftest/FolderAndDesktopChecks.h"
#include "main/selftest/OutreachChecks.h"
#include "main/selftest/PasteAndSettingsChecks.h"

namespace cv {

void addFeatureChecks([[maybe_unused]] FeatureChecks& checks, [[maybe_unused]] AppDelegate& app) {
    // One table of checks per group, in number order; a group not built yet adds nothing.
    // 1–14
    // 15–29
    // 30–39
    // 40–51
    FolderAndDesktopChecks::add(checks, app);
    OutreachChecks::add(checks);
    ExplorerAndNewMenuChecks::add(checks, app);
    PasteAndSettingsChecks::add(checks, app);
}

}  // namespace cv
