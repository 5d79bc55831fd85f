#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace cv
