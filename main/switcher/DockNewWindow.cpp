/*
 * Tests a press from cheap to costly: button and modifiers, the option, the Dock's rectangle, and
 * only then the accessibility lookup. A press that passes is taken together with a closure that
 * calls open, which either launches the application or activates it and presses its menu item
 * after a delay. Both closures hold `alive_` weakly, so they do nothing once this object is gone.
 */
#include "main/switcher/DockNewWindow.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/keys/EventFlags.h"
#include "main/switcher/DockPreviews.h"

namespace cv {

namespace {

std::vector<mac::AXElement> childrenOf(const mac::AXElement& element) {
    return bounded(
        element.get<std::vector<mac::AXElement>>("AXChildren").value_or(std::vector<mac::AXElement>{}));
}

}  // namespace

DockNewWindow::DockNewWindow(DockPreviews& dock, mac::RunLoop& loop) : dock_(dock), loop_(loop) {}

DockNewWindow::~DockNewWindow() {
    *alive_ = false;
}

PressDecision DockNewWindow::pressed(const ButtonPress& press, InputEnvironment& env) {
    const bool middle = press.button == 2;
    // The masked flags are compared for equality, so Shift held together with Command does not
    // match.
    const bool shiftClick = press.button == 0 && ((press.flags & modifierMask) == Flag::shift ||
                                                  BreakTable::isBroken(FeatureBreak::dockNewWindowClick));
    if ((!middle && !shiftClick) || !env.isOn(Fix::dockNewWindow))
        return PressDecision::pass();
    auto url = dockApp(press.at);
    if (!url)
        return PressDecision::pass();
    std::weak_ptr<bool> alive = alive_;
    return PressDecision::taken([this, alive, url = *url, &env] {
        if (alive.lock())
            open(url, env);
    });
}

std::optional<std::string> DockNewWindow::dockApp(mac::Point at) {
    auto frame = dock_.findDockQuickly();
    if (!frame)
        return std::nullopt;
    const mac::Rect near{frame->minX() - dockSlack, frame->minY() - dockSlack, frame->width() + 2 * dockSlack,
                         frame->height() + 2 * dockSlack};
    if (!near.contains(at))
        return std::nullopt;
    // Folders, the Trash and other Dock items have different subroles. An item that reports none
    // is refused as well.
    auto item = dock_.dockItemAt(at);
    if (!item || item->get<std::string>("AXSubrole") != "AXApplicationDockItem")
        return std::nullopt;
    return item->get<std::string>("AXURL");
}

void DockNewWindow::open(const std::string& url, InputEnvironment& env) {
    // Counted before the outcome is known, for a launch as well as for a menu press.
    env.used(Fix::dockNewWindow, loop_.now());
    auto target = DockPreviews::runningApplication(url);
    if (!target) {
        mac::Workspace::openApplication(DockPreviews::standardPath(url));
        return;
    }
    target->activate();
    dock_.windowOpened(*target);
    std::weak_ptr<bool> alive = alive_;
    // Waits a quarter of a second after activating; the closure keeps its own copy of the
    // application because `target` ends with this call.
    loop_.asyncAfter(pressDelay, [alive, app = *target] {
        if (!alive.lock())
            return;
        if (auto item = newWindowItem(app))
            item->performActionAsync("AXPress");
    });
}

std::optional<mac::AXElement> DockNewWindow::newWindowItem(const mac::RunningApplication& app) {
    auto bar = bounded(mac::AXElement::application(app.processIdentifier())).get<mac::AXElement>("AXMenuBar");
    if (!bar)
        return std::nullopt;
    bounded(*bar);
    const auto menus = childrenOf(*bar);
    // Index 0 is the Apple menu and 1 the application's own, so at least three are needed.
    if (menus.size() < 3)
        return std::nullopt;
    // A menu bar item holds its menu as a child, and the menu holds the items, hence the two steps
    // down.
    const auto inside = childrenOf(menus[2]);
    if (inside.empty())
        return std::nullopt;
    for (const auto& item : childrenOf(inside.front())) {
        // Matching the key rather than the title works in whatever language the menus are.
        auto key = item.get<std::string>("AXMenuItemCmdChar");
        if (!key || key->size() != 1 || std::toupper(static_cast<unsigned char>((*key)[0])) != 'N')
            continue;
        // A missing modifier value differs from `none` and is skipped, whereas a missing enabled
        // state below is accepted.
        if (item.get<int64_t>("AXMenuItemCmdModifiers") != mac::MenuItemModifier::none)
            continue;
        if (!childrenOf(item).empty())
            continue;
        if (item.get<bool>("AXEnabled") == false)
            continue;
        return item;
    }
    return std::nullopt;
}

}  // namespace cv
