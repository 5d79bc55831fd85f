/*
 * Makes a click on another application's green button fill the usable area with its window, or put
 * a filled window back. `pressed` finds the window, checks the switch for its application and
 * takes the press, leaving the slower accessibility work to a block that calls `fillOrRestore`.
 * That method saves the old frame in `memory_` before filling and takes it out again on restoring,
 * so the two kinds of click depend on each other through that store.
 */
#include "main/placement/GreenButton.h"

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/WindowAtPoint.h"
#include "main/core/keys/EventFlags.h"
#include "main/placement/DragSnap.h"
#include "main/placement/SnapAssist.h"
#include "main/placement/SnapMove.h"
#include "main/placement/WindowFrames.h"
#include "main/placement/WindowMemory.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

namespace cv {

std::optional<mac::AXElement> GreenButton::greenButtonWindow(mac::Point at) {
    auto element = WindowAtPoint::element(at, lookupTimeout);
    if (!element)
        return std::nullopt;
    const auto subrole = element->get<std::string>("AXSubrole");
    // Either subrole can mark the button; anything else under the pointer leaves the click to the
    // system.
    if (subrole != "AXFullScreenButton" && subrole != "AXZoomButton")
        return std::nullopt;
    if (auto pid = element->pid(); !pid || *pid == mac::RunningApplication::current().processIdentifier())
        return std::nullopt;
    auto window = element->get<mac::AXElement>("AXWindow");
    if (window)
        window->setMessagingTimeout(WindowFrames::readTimeout);
    return window;
}

PressDecision GreenButton::pressed(const ButtonPress& press, InputEnvironment& env) {
    // The application whose window it is decides, whichever is in front.
    if (press.button != 0 || (press.flags & Flag::option) || !env.isOnForSomeApp(Fix::greenFills))
        return PressDecision::pass();
    auto window = greenButtonWindow(press.at);
    if (!window)
        return PressDecision::pass();
    const auto pid = window->pid();
    const auto app = pid ? mac::RunningApplication::withPid(*pid) : std::nullopt;
    if (!env.isOnForApp(Fix::greenFills, app ? app->bundleIdentifier() : std::nullopt))
        return PressDecision::pass();
    return PressDecision::taken([this, alive = std::weak_ptr(alive_), window = *window] {
        if (alive.lock())
            fillOrRestore(window);
    });
}

void GreenButton::fillOrRestore(const mac::AXElement& window) {
    // Counted at the start, so a click whose window then gives no frame still counts as a use.
    env_.used(Fix::greenFills, mac::mainLoop().now());
    const auto frame = axFrame(WindowFrames::limited(window, WindowFrames::readTimeout));
    if (!frame)
        return;
    const auto usable = WindowFrames::usableArea(*frame);
    if (!usable)
        return;
    const mac::Rect area = *usable;
    const WindowKey key = WindowKey::of(window);
    assist_.cancel();
    WindowFrames::raise(window);
    mac::Rect next = area;
    // A frame that matches the top zone is taken as filled, whichever way the window got there.
    if (SnapMove::spot(*frame, area) == DragSnap::Zone::top) {
        if (auto saved = memory_.takeSavedFrame(key))
            next = *saved;
        else {
            // A 1440×900 area at 0,25 gives margins of 216 and 108, so the window becomes 1008×684
            // at 216,133.
            const double dx = area.width() * restoreWidthPercent / 100,
                         dy = area.height() * restoreHeightPercent / 100;
            next = {area.minX() + dx, area.minY() + dy, area.width() - 2 * dx, area.height() - 2 * dy};
        }
    } else {
        // Must happen before `setFrame`, while `frame` is still the one to go back to.
        memory_.saveFrameOnce(key, *frame);
    }
    if (!BreakTable::isBroken(FeatureBreak::greenButton))
        WindowFrames::setFrame(window, next);
}

}  // namespace cv
