#include "main/selftest/CheckCatalogue.h"

#include "main/app/AppDelegate.h"
#include "main/selftest/ChecksBackup.h"
#include "main/selftest/ChecksInput.h"
#include "main/selftest/ChecksSnapping.h"
#include "main/selftest/ChecksWindows.h"
#include "main/selftest/ExplorerAndNewMenuChecks.h"
#include "main/selftest/FeatureChecks.h"
#include "main/selftest/FolderAndDesktopChecks.h"
#include "main/selftest/OutreachChecks.h"
#include "main/selftest/PasteAndSettingsChecks.h"

namespace cv {

void addFeatureChecks(FeatureChecks& checks, AppDelegate& app) {
    // One table of checks per group, in number order; a group not built yet adds nothing.
    addSnappingChecks(checks, app);
    addInputChecks(checks, app);
    addWindowChecks(checks, app);
    addBackupChecks(checks, app);
    FolderAndDesktopChecks::add(checks, app);
    OutreachChecks::add(checks);
    ExplorerAndNewMenuChecks::add(checks, app);
    PasteAndSettingsChecks::add(checks, app);
}

}  // namespace cv
