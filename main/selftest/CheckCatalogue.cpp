#include "main/selftest/CheckCatalogue.h"

#include "main/selftest/BackupChecks.h"
#include "main/selftest/ExplorerAndNewMenuChecks.h"
#include "main/selftest/FeatureChecks.h"
#include "main/selftest/FolderAndDesktopChecks.h"
#include "main/selftest/InputChecks.h"
#include "main/selftest/OutreachChecks.h"
#include "main/selftest/PasteAndSettingsChecks.h"
#include "main/selftest/RunningApp.h"
#include "main/selftest/SnappingChecks.h"
#include "main/selftest/WindowFeatureChecks.h"

namespace cv {

void addFeatureChecks(FeatureChecks& checks, RunningApp& app) {
    // One table of checks per group, in number order; a group not built yet adds nothing.
    SnappingChecks::add(checks, app);
    InputChecks::add(checks, app);
    WindowFeatureChecks::add(checks, app);
    BackupChecks::add(checks, app);
    FolderAndDesktopChecks::add(checks, app);
    OutreachChecks::add(checks);
    ExplorerAndNewMenuChecks::add(checks, app);
    PasteAndSettingsChecks::add(checks, app);
}

}  // namespace cv
