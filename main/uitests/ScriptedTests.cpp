/*
 * Builds the list of scripted tests by asking each test class for its part, bound to the running
 * application.
 */
#include "main/uitests/ScriptedTests.h"

#include "main/selftest/RunningApp.h"
#include "main/uitests/AltTabTest.h"
#include "main/uitests/DesktopTest.h"
#include "main/uitests/FinderTest.h"
#include "main/uitests/GrabMoveTest.h"
#include "main/uitests/KeepOnTopTest.h"
#include "main/uitests/NewItemTest.h"
#include "main/uitests/ShortcutsTest.h"
#include "main/uitests/TaskManagerTest.h"
#include "main/uitests/TextEditTest.h"
#include "main/uitests/VolumeTest.h"

namespace cv {

// Parts such as those of NewItemTest and ShortcutsTest keep a reference to `app`, so it must
// outlive the returned list. A new test joins by adding its row at the place where it should run.
std::vector<SelfTestPart> scriptedTests(RunningApp& app) {
    std::vector<SelfTestPart> parts;
    // One row per scripted test, in run order; a test not built yet has no row.
    parts.push_back(TextEditTest::part(app));
    parts.push_back(AltTabTest::part(app));
    parts.push_back(KeepOnTopTest::part(app));
    parts.push_back(FinderTest::part(app));
    parts.push_back(ShortcutsTest::part(app));
    parts.push_back(TaskManagerTest::part(app));
    parts.push_back(VolumeTest::part(app));
    parts.push_back(DesktopTest::part(app));
    parts.push_back(NewItemTest::part(app));
    parts.push_back(GrabMoveTest::part(app));
    return parts;
}

}  // namespace cv
