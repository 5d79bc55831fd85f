#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/core/fixes/Fix.h"
#include "platform/ui/Menu.h"

namespace cv {

// What choosing a status-menu entry does.
enum class MenuAction : uint8_t {
    none,
    openUpdate,
    showAbout,
    whatsNew,
    showPermissionGuide,
    showSettings,
    showTaskManager,
    showHelp,
    sendFeedback,
    leaveReview,
    resume,
    pauseHour,
    excludeFront,
    includeFront,
    keepFrontOnTop,
    toggle,
    showWelcome,
    checkForUpdates,
    terminate,
};

// One entry of the status menu as data; the menu shown is made from these.
struct MenuEntry {
    bool separator = false;
    std::string title;
    MenuAction action = MenuAction::none;
    // With the Command key.
    std::string keyEquivalent;
    bool enabled = true;
    bool on = false;
    int indentation = 0;
    // A fix item's raw value.
    std::string representedObject;
    // The update entry: semibold, with a red dot.
    bool emphasised = false;
    std::vector<MenuEntry> submenu;

    static MenuEntry line() { return MenuEntry{.separator = true}; }
};

// The state the status menu shows, gathered at the moment it opens.
struct StatusMenuState {
    std::optional<std::string> updateVersion;
    std::string shortVersion = "?";
    std::string build = "?";
    bool tapsInstalled = false;
    bool paused = false;
    std::string pausedUntil;
    std::optional<std::string> frontBundle;
    std::string ownBundle;
    std::string frontName;
    bool frontExcluded = false;
    // `isOn(keepOnTop)` and a front window to pin.
    bool keepOnTopOffered = false;
    bool frontPinned = false;
    std::optional<std::string> keepOnTopShortcut;
    std::array<bool, Fix::count> switchedOn{};

    static StatusMenuState current();
};

namespace StatusMenu {

// The entries of the status menu for `state`, in order.
std::vector<MenuEntry> build(const StatusMenuState& state);

// Replaces the items of `menu` with `entries`: separators, titles, Command key equivalents,
// ticks, indentation, represented objects and submenus. Choosing an item hands its entry to
// `choose`.
using Chooser = std::function<void(const MenuEntry&)>;
void fill(mac::Menu& menu, const std::vector<MenuEntry>& entries, const Chooser& choose);

// Runs an entry's action. `terminate` is the application's and is not handled here.
void perform(MenuAction action, const std::string& representedObject);

}  // namespace StatusMenu

}  // namespace cv
