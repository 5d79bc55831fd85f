/*
 * Opens applications through the workspace. For a running Finder it activates the application,
 * polls until it is in front and then posts Command-N; if that takes too long, it opens the home
 * folder instead.
 */
#include "main/core/keys/AppOpening.h"

#include <memory>

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"

namespace cv {

bool openApp(const std::string& bundleIdentifier) {
    auto path = mac::Workspace::urlForApplication(bundleIdentifier);
    if (!path)
        return false;
    mac::Workspace::openApplication(*path);
    return true;
}

void openFinderWindow() {
    auto openHome = [] { mac::Workspace::openFiles({mac::FileLocations::home().string()}); };
    auto finders = mac::RunningApplication::withBundleIdentifier("com.apple.finder");
    if (finders.empty()) {
        openHome();
        return;
    }
    finders.front().activate();
    // Shared, because the timer's callback outlives this function and its captures are const.
    auto ticks = std::make_shared<int>(0);
    mac::mainLoop().scheduleTimer(0.05, true, [ticks, openHome](mac::Timer& timer) {
        ++*ticks;
        auto front = mac::Workspace::frontmostApplication();
        if (front && front->bundleIdentifier() == "com.apple.finder") {
            timer.invalidate();
            postKeystroke(mac::KeyCode::n, Flag::command);
        } else if (*ticks >= 41) {
            timer.invalidate();
            openHome();
        }
    });
}

}  // namespace cv
