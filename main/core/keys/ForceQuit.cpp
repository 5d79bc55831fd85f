/*
 * Opens the Force Quit window by the first way that works. If the front application is not a
 * regular one, Finder is activated and the attempt runs again after a short wait. Then the front
 * application's Apple menu is searched through Accessibility and its item pressed, and failing
 * that the shortcut is posted as synthetic key events. Each way writes to the same trace, and the
 * delayed callbacks check a shared alive flag before they touch the object.
 */
#include "main/core/keys/ForceQuit.h"

#include <optional>
#include <vector>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

constexpr const char* finder = "com.apple.finder";

std::string bundleOf(const std::optional<mac::RunningApplication>& app) {
    return app && app->bundleIdentifier() ? *app->bundleIdentifier() : "?";
}

// The first child of an element's "AXChildren".
std::optional<mac::AXElement> firstChild(const mac::AXElement& e) {
    auto children = e.get<std::vector<mac::AXElement>>("AXChildren");
    if (!children || children->empty())
        return std::nullopt;
    return bounded(children->front());
}

// Presses the Force Quit item of the application's Apple menu and notes how it went; false when
// it has none.
bool pressAppleMenuForceQuit(const mac::RunningApplication& front, std::string& trace,
                             const std::weak_ptr<bool>& alive) {
    auto app = mac::AXElement::application(front.processIdentifier());
    auto menuBar = bounded(app).get<mac::AXElement>("AXMenuBar");
    if (!menuBar)
        return false;
    bounded(*menuBar);
    auto appleMenu = firstChild(*menuBar);
    // The menu bar's first child is the Apple item, that item's first child is its menu, and the
    // menu's children are the entries. A missing level ends the search with false.
    auto menu = appleMenu ? firstChild(*appleMenu) : std::nullopt;
    auto items = menu ? menu->get<std::vector<mac::AXElement>>("AXChildren") : std::nullopt;
    if (!items)
        return false;
    for (const auto& item : bounded(*items)) {
        const std::string title = item.get<std::string>("AXTitle").value_or("");
        const std::string commandChar = item.get<std::string>("AXMenuItemCmdChar").value_or("");
        // The title matches in English only; the shortcut character 0x1B, Escape, finds the entry
        // in other languages too. A missing attribute reads as empty text and matches neither.
        if (title.starts_with("Force Quit") || commandChar == "\x1B") {
            trace = "menu item in " + bundleOf(front);
            // The result arrives later, when the object may be gone or another attempt may have
            // rewritten the trace. So the alive flag is tested before `trace` is read, and the
            // result is added only to the text this press left.
            item.performActionAsync("AXPress", [&trace, alive, was = trace](mac::AXError result) {
                if (auto live = alive.lock(); live && *live && trace == was)
                    trace += ", result " + std::to_string(static_cast<int32_t>(result));
            });
            return true;
        }
    }
    return false;
}

// A modifier key reports itself as a flags change, not as a key down or up, so the type is
// replaced after the event is made. `flags` is the state after the change.
void postFlagsChange(int64_t code, bool down, uint64_t flags) {
    auto e = mac::Event::keyboard(ownEventSource(), static_cast<uint16_t>(code), down);
    e.setType(mac::EventType::flagsChanged);
    e.setFlags(flags);
    mac::postEvent(e);
}

void postKey(int64_t code, bool down, uint64_t flags) {
    auto e = mac::Event::keyboard(ownEventSource(), static_cast<uint16_t>(code), down);
    e.setFlags(flags);
    mac::postEvent(e);
}

}  // namespace

void ForceQuit::open(bool retried) {
    auto front = mac::Workspace::frontmostApplication();
    // `retried` limits this detour to one: if Finder has not come forward by the second call, the
    // menu and the keys are tried with whatever is in front.
    if (!retried && front && front->activationPolicy() != mac::ApplicationActivationPolicy::regular) {
        auto finders = mac::RunningApplication::withBundleIdentifier(finder);
        if (!finders.empty()) {
            finders.front().activate();
            trace_ = "Finder brought forward (front was " + bundleOf(front) + ")";
            mac::mainLoop().asyncAfter(0.4, [this, alive = std::weak_ptr<bool>(alive_)] {
                if (auto live = alive.lock(); live && *live)
                    open(true);
            });
            return;
        }
    }
    if (front && pressAppleMenuForceQuit(*front, trace_, alive_))
        return;
    trace_ = "keys ⌥⌘Esc (front " + bundleOf(front) + ")";
    const uint64_t cmd = Flag::command, cmdOpt = Flag::command | Flag::option;
    // Flags follow the keys as a hand would press them: 0x100000 with Command, 0x180000 once
    // Option joins and through Escape, then back to 0x100000 and 0. The releases keep any modifier
    // from staying down.
    postFlagsChange(mac::KeyCode::leftCommand, true, cmd);
    postFlagsChange(mac::KeyCode::leftOption, true, cmdOpt);
    postKey(mac::KeyCode::escape, true, cmdOpt);
    postKey(mac::KeyCode::escape, false, cmdOpt);
    postFlagsChange(mac::KeyCode::leftOption, false, cmd);
    postFlagsChange(mac::KeyCode::leftCommand, false, 0);
}

}  // namespace cv
