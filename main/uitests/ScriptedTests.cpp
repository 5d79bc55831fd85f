#include "main/uitests/ScriptedTests.h"

#include "main/app/AppDelegate.h"
#include "main/uitests/FinderTest.h"
#include "main/uitests/NewItemTest.h"

namespace cv {

std::vector<SelfTestPart> scriptedTests(AppDelegate& app) {
    std::vector<SelfTestPart> parts;
    // One row per scripted test, in run order; a test not built yet has no row.
    // 1 "textedit"
    // 2 "alttab"
    // 3 "keepontop"
    parts.push_back(FinderTest::part(app));
    // 5 "shortcuts"
    // 6 "taskmanager"
    // 7 "volume"
    // 8 "desktop"
    parts.push_back(NewItemTest::part(app));
    // 10 "grabmove"
    return parts;
}

}  // namespace cv
