// The actions behind the Windows shortcuts that talk to other applications: opening an
// application by identifier and bringing up Force Quit.
#include <string>

#include "main/core/keys/EventFlags.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/keys/WindowsShortcuts.h"
#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"

namespace cv {

// Tells which route the latest Force Quit request took; each route overwrites it.
std::string forceQuitTrace;

namespace {

constexpr const char* finder = "com.apple.finder";

// Gives "?" for no application or one without an identifier, so a trace can always be built.
std::string bundleOf(const std::optional<mac::RunningApplication>& app) {
    return app && app->bundleIdentifier() ? *app->bundleIdentifier() : "?";
}

// The first child of an element's "AXChildren".
std::optional<mac::AXElement> firstChild(const mac::AXElement& e) {
    auto children = e.get<std::vector<mac::AXElement>>("AXChildren");
    if (!children || children->empty())
        return std::nullopt;
    return children->front();
}

// Presses the Force Quit item of the application's Apple menu; false when it has none.
bool pressAppleMenuForceQuit(const mac::RunningApplication& front) {
    // Walks the accessibility tree from the menu bar to its first entry, the Apple menu, then to
    // the menu inside it and that menu's items. A gap anywhere gives false, and the caller turns
    // to the keyboard shortcut.
    auto app = mac::AXElement::application(front.processIdentifier());
    auto menuBar = app.get<mac::AXElement>("AXMenuBar");
    if (!menuBar)
        return false;
    auto appleMenu = firstChild(*menuBar);
    auto menu = appleMenu ? firstChild(*appleMenu) : std::nullopt;
    auto items = menu ? menu->get<std::vector<mac::AXElement>>("AXChildren") : std::nullopt;
    if (!items)
        return false;
    for (const auto& item : *items) {
        const std::string title = item.get<std::string>("AXTitle").value_or("");
        const std::string commandChar = item.get<std::string>("AXMenuItemCmdChar").value_or("");
        // Either test is enough: the title matches in English, and the Escape character as the
        // item's shortcut matches whatever the language.
        if (title.starts_with("Force Quit") || commandChar == "\x1B") {
            const auto result = item.performAction("AXPress");
            forceQuitTrace = "menu item in " + bundleOf(front) + ", result " +
                             std::to_string(static_cast<int32_t>(result));
            // Ends the search at the first match; the result of the press goes only into the
            // trace.
            return true;
        }
    }
    return false;
}

// Modifier keys announce themselves as flag changes rather than key presses, so the type is
// replaced. The flags are those in force after the change.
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

// False means that no application has this identifier, which lets the caller choose another way.
// True means only that opening was requested.
bool openApp(const std::string& bundleIdentifier) {
    auto path = mac::Workspace::urlForApplication(bundleIdentifier);
    if (!path)
        return false;
    mac::Workspace::openApplication(*path);
    return true;
}

void openForceQuit(bool retried) {
    auto front = mac::Workspace::frontmostApplication();
    // An application without the regular policy may show no menu bar of its own, so Finder is
    // brought forward first. With no Finder running, the steps below are tried on the current
    // application.
    if (!retried && front && front->activationPolicy() != mac::ApplicationActivationPolicy::regular) {
        auto finders = mac::RunningApplication::withBundleIdentifier(finder);
        if (!finders.empty()) {
            finders.front().activate();
            forceQuitTrace = "Finder brought forward (front was " + bundleOf(front) + ")";
            // The delay gives Finder time to become active. Passing true skips this branch the
            // second time, so the detour cannot repeat endlessly.
            mac::mainLoop().asyncAfter(0.4, [] { openForceQuit(true); });
            return;
        }
    }
    if (front && pressAppleMenuForceQuit(*front))
        return;
    forceQuitTrace = "keys ⌥⌘Esc (front " + bundleOf(front) + ")";
    const uint64_t cmd = Flag::command, cmdOpt = Flag::command | Flag::option;
    // Modifiers go down before Escape and come up in reverse order, each event carrying the state
    // it leaves: Command, both, both for Escape, Command, none. A missing release could leave a
    // modifier seeming held.
    postFlagsChange(mac::KeyCode::leftCommand, true, cmd);
    postFlagsChange(mac::KeyCode::leftOption, true, cmdOpt);
    postKey(mac::KeyCode::escape, true, cmdOpt);
    postKey(mac::KeyCode::escape, false, cmdOpt);
    postFlagsChange(mac::KeyCode::leftOption, false, cmd);
    postFlagsChange(mac::KeyCode::leftCommand, false, 0);
}

}  // namespace cv
