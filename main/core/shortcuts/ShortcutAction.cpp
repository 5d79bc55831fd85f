/*
 * Describes the shortcut actions in one table, with a row for each enum value that holds its raw
 * name, title, fix and default keys. The accessors use the action's value as the row number, while
 * fromRawValue() and under() search the other way, from a name or a fix to actions.
 */
#include "main/core/shortcuts/ShortcutAction.h"

#include "platform/KeyCodes.h"

namespace cv {

namespace {

// The default keys are kept as plain numbers because the table is constexpr and Shortcut's
// constructor is not; defaultShortcut() joins them.
struct ActionInfo {
    // Also part of the preference key that Shortcuts::key() builds, so a renamed row no longer
    // finds what the user stored.
    std::string_view raw;
    std::string_view title;
    Fix::Value fix;
    int64_t code;
    uint64_t mods;
};

constexpr uint64_t ctrlOpt = Flag::control | Flag::option;

// Rows must stand in the order of ShortcutAction::Value, as only the position ties them together:
// snapDown is 3 and reads the fourth row. The default keys differ in every row, since
// Shortcuts::lookup() keeps one action per shortcut; clipboardHistory and plainPaste share V and
// differ only by Shift.
constexpr std::array<ActionInfo, ShortcutAction::count> table = {{
    {"snapLeft", "Snap to the left half", Fix::snapping, mac::KeyCode::left, ctrlOpt},
    {"snapRight", "Snap to the right half", Fix::snapping, mac::KeyCode::right, ctrlOpt},
    {"snapUp", "Snap up (a quarter, then fill the screen)", Fix::snapping, mac::KeyCode::up, ctrlOpt},
    {"snapDown", "Snap down (a quarter, then put it back)", Fix::snapping, mac::KeyCode::down, ctrlOpt},
    {"otherScreenLeft", "Move to the screen on the left", Fix::snapping, mac::KeyCode::left,
     ctrlOpt | Flag::shift},
    {"otherScreenRight", "Move to the screen on the right", Fix::snapping, mac::KeyCode::right,
     ctrlOpt | Flag::shift},
    {"minimiseAll", "Minimise all windows", Fix::minimiseAll, mac::KeyCode::d, ctrlOpt},
    {"keepOnTop", "Keep the window on top", Fix::keepOnTop, mac::KeyCode::t, ctrlOpt},
    {"clipboardHistory", "Open clipboard history", Fix::clipboardHistory, mac::KeyCode::v, ctrlOpt},
    {"openFinder", "Open Finder (Windows key + E)", Fix::windowsShortcuts, mac::KeyCode::e, Flag::command},
    {"lockScreen", "Lock the screen", Fix::windowsShortcuts, mac::KeyCode::l, ctrlOpt},
    {"taskView", "Show all windows (Task View)", Fix::windowsShortcuts, mac::KeyCode::tab, ctrlOpt},
    {"emoji", "Emoji", Fix::windowsShortcuts, mac::KeyCode::period, ctrlOpt},
    {"snip", "Snip part of the screen", Fix::windowsShortcuts, mac::KeyCode::s, ctrlOpt | Flag::shift},
    {"taskManager", "Open Task Manager", Fix::taskManager, mac::KeyCode::escape, Flag::control | Flag::shift},
    {"newItem", "Open the New menu in Finder", Fix::newItem, mac::KeyCode::n, ctrlOpt},
    {"plainPaste", "Paste as plain text", Fix::plainPaste, mac::KeyCode::v, ctrlOpt | Flag::shift},
}};

}  // namespace

// The match is exact and case-sensitive; an unknown name gives nothing.
std::optional<ShortcutAction> ShortcutAction::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].raw == raw)
            return ShortcutAction(static_cast<Value>(i));
    return std::nullopt;
}

std::vector<ShortcutAction> ShortcutAction::under(Fix fix) {
    std::vector<ShortcutAction> actions;
    for (ShortcutAction a : allCases)
        if (a.fix() == fix)
            actions.push_back(a);
    return actions;
}

std::string_view ShortcutAction::rawValue() const {
    return table[value_].raw;
}

std::string_view ShortcutAction::title() const {
    return table[value_].title;
}

Fix ShortcutAction::fix() const {
    return table[value_].fix;
}

Shortcut ShortcutAction::defaultShortcut() const {
    return Shortcut(table[value_].code, table[value_].mods);
}

}  // namespace cv
