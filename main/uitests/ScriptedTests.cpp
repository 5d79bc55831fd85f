#include "main/uitests/ScriptedTests.h"

#include "main/app/AppDelegate.h"

namespace cv {

std::vector<SelfTestPart> scriptedTests([[maybe_unused]] AppDelegate& app) {
    std::vector<SelfTestPart> parts;
    // One row per scripted test, in run order; a test not built yet has no row.
    // 1 "textedit"
    // 2 "alttab"
    // 3 "keepontop"
    // 4 "finder"
    // 5 "shortcuts"
    // 6 "taskmanager"
    // 7 "volume"
    // 8 "desktop"
    // 9 "newitem"
    // 10 "grabmove"
    return parts;
}

}  // namespace cv
