#include "main/uitests/ScriptedTests.h"

#include "main/app/AppDelegate.h"
#include "main/uitests/AltTabTest.h"
#include "main/uitests/GrabMoveTest.h"
#include "main/uitests/TextEditTest.h"

namespace cv {

std::vector<SelfTestPart> scriptedTests(AppDelegate& app) {
    std::vector<SelfTestPart> parts;
    // One row per scripted test, in run order; a test not built yet has no row.
    parts.push_back(TextEditTest::part(app));
    parts.push_back(AltTabTest::part(app));
    // 3 "keepontop"
    // 4 "finder"
    // 5 "shortcuts"
    // 6 "taskmanager"
    // 7 "volume"
    // 8 "desktop"
    // 9 "newitem"
    parts.push_back(GrabMoveTest::part(app));
    return parts;
}

}  // namespace cv
