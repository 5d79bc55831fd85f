#include "main/finder/NewItem.h"
#include "tests/app/AppScene.h"

namespace cv::test {

namespace {

using NewItemSwitch = AppScene;

// The launch keeps the extension registered and enabled; the fix's switch turns it off and on
// through the one path that switches fixes.
TEST_F(NewItemSwitch, TheSwitchEnablesAndDisablesTheExtension) {
    auto& app = launch();
    auto& registration = app.newItem.registration();
    scene->wait(2.5);  // the first sync, two seconds after launch
    registration.wait();
    EXPECT_EQ(registration.registeredPaths(),
              std::vector<std::string>{NewItem::ourExtensionPath()->string()});
    EXPECT_EQ(registration.extensionEnabled(), true);

    app.core.switches.setOn(Fix::newItem, false);
    registration.wait();
    EXPECT_EQ(registration.extensionEnabled(), false);
    app.core.switches.setOn(Fix::newItem, true);
    registration.wait();
    EXPECT_EQ(registration.extensionEnabled(), true);
}

}  // namespace

}  // namespace cv::test
