#include "main/core/keys/CloseQuits.h"

#include <unistd.h>
#include <algorithm>
#include <memory>

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/fixes/Usage.h"
#include "platform/Accessibility.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

// Whether the window server still lists a normal window of the process, on whatever Space or
// minimised. Accessibility lists only the windows of the current Space, so an application with a
// window on another Space would otherwise be quit.
bool hasWindowAnywhere(int32_t pid) {
    auto windows = mac::copyWindowList(mac::WindowListOption::excludeDesktopElements);
    return std::any_of(windows.begin(), windows.end(), [pid](const mac::WindowInfo& w) {
        return w.ownerPid == pid && w.layer == mac::WindowLayer::normal;
    });
}

}  // namespace

void checkCloseClick(mac::Point at) {
    auto element = mac::AXElement::systemWide().elementAtPosition(at);
    if (!element)
        return;
    if (element->get<std::string>("AXSubrole") != "AXCloseButton")
        return;
    auto pid = element->pid();
    if (!pid || *pid == getpid())
        return;
    auto app = mac::RunningApplication::withPid(*pid);
    if (!app)
        return;
    const std::string bundle = app->bundleIdentifier().value_or("");
    if (std::find(closeQuitsExcluded.begin(), closeQuitsExcluded.end(), bundle) != closeQuitsExcluded.end())
        return;
    mac::mainLoop().scheduleTimer(closeQuitsDelay, false, [app = *app](mac::Timer&) {
        auto windows = mac::AXElement::application(app.processIdentifier())
                           .get<std::vector<mac::AXElement>>("AXWindows");
        if (!windows || !windows->empty() || hasWindowAnywhere(app.processIdentifier()))
            return;
        app.terminate();
        Usage::shared().add(Fix::closeQuits);
    });
}

void openFinderWindow() {
    auto openHome = [] { mac::Workspace::openFiles({mac::FileLocations::home().string()}); };
    auto finders = mac::RunningApplication::withBundleIdentifier("com.apple.finder");
    if (finders.empty()) {
        openHome();
        return;
    }
    finders.front().activate();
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
