#include "main/core/keys/CloseQuits.h"

#include <unistd.h>
#include <algorithm>
#include <memory>

#include "main/core/app/BreakTable.h"
#include "main/core/app/WindowAtPoint.h"
#include "platform/Accessibility.h"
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

CloseQuits::~CloseQuits() {
    for (auto& timer : timers_)
        if (timer)
            timer->invalidate();
}

PressDecision CloseQuits::pressed(const ButtonPress& press, InputEnvironment& env) {
    // The application whose window is closed decides, whichever is in front.
    if (press.button != 0 || !env.isOnForSomeApp(Fix::closeQuits))
        return PressDecision::pass();
    return PressDecision::pass([this, at = press.at, &env] { check(at, env); });
}

void CloseQuits::check(mac::Point at, InputEnvironment& env) {
    auto element = WindowAtPoint::element(at, lookupTimeout);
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
    if (std::find(excluded.begin(), excluded.end(), bundle) != excluded.end() ||
        !env.isOnForApp(Fix::closeQuits, app->bundleIdentifier()))
        return;
    std::erase_if(timers_, [](const mac::TimerRef& t) { return !t || !t->isValid(); });
    timers_.push_back(mac::mainLoop().scheduleTimer(delay, false, [app = *app, &env](mac::Timer&) {
        auto windows = mac::AXElement::application(app.processIdentifier())
                           .get<std::vector<mac::AXElement>>("AXWindows");
        if (!windows || !windows->empty() || hasWindowAnywhere(app.processIdentifier()))
            return;
        if (!BreakTable::isBroken(FeatureBreak::closeQuits))
            app.terminate();
        env.used(Fix::closeQuits, mac::mainLoop().now());
    }));
}
}  // namespace cv
