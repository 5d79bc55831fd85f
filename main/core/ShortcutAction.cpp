/*
 * Answers every question about a shortcut action from one constant table: its raw name, its title,
 * the fix it belongs to and its default keys. The value of an action is the index of its row, so
 * the accessors are plain array reads, while fromRawValue() and under() walk the rows or actions
 * in order. What the user has chosen instead of a default is not known here.
 */
#include "main/core/ShortcutAction.h"

#include "main/core/Key.h"

namespace cv {

namespace {

struct ActionInfo {
    std::string_view raw;
    std::string_view title;
    Fix::Value fix;
    int64_t code;
    uint64_t mods;
};

constexpr uint64_t ctrlOpt = Flag::control | Flag::option;

// Rows must stand in the order of the Value enumerators, since the index is cast to a Value and
// back. A row moved alone would give an action the title, fix and keys of another. A row too many
// fails to compile, but a row too few compiles and leaves an empty one at the end.
constexpr std::array<ActionInfo, ShortcutAction::count> table = {{
    {"snapLeft", "Snap to the left half", Fix::snapping, Key::left, ctrlOpt},
    {"snapRight", "Snap to the right half", Fix::snapping, Key::right, ctrlOpt},
    {"snapUp", "Snap up (a quarter, then fill the screen)", Fix::snapping, Key::up, ctrlOpt},
    {"snapDown", "Snap down (a quarter, then put it back)", Fix::snapping, Key::down, ctrlOpt},
    {"otherScreenLeft", "Move to the screen on the left", Fix::snapping, Key::left, ctrlOpt | Flag::shift},
    {"otherScreenRight", "Move to the screen on the right", Fix::snapping, Key::right, ctrlOpt | Flag::shift},
    {"minimiseAll", "Minimise all windows", Fix::minimiseAll, Key::d, ctrlOpt},
    {"keepOnTop", "Keep the window on top", Fix::keepOnTop, Key::t, ctrlOpt},
    {"clipboardHistory", "Open clipboard history", Fix::clipboardHistory, Key::v, ctrlOpt},
    {"openFinder", "Open Finder (Windows key + E)", Fix::windowsShortcuts, Key::e, Flag::command},
    {"lockScreen", "Lock the screen", Fix::windowsShortcuts, Key::l, ctrlOpt},
    {"taskView", "Show all windows (Task View)", Fix::windowsShortcuts, Key::tab, ctrlOpt},
    {"emoji", "Emoji", Fix::windowsShortcuts, Key::period, ctrlOpt},
    {"snip", "Snip part of the screen", Fix::windowsShortcuts, Key::s, ctrlOpt | Flag::shift},
    {"taskManager", "Open Task Manager", Fix::taskManager, Key::escape, Flag::control | Flag::shift},
    {"newItem", "Open the New menu in Finder", Fix::newItem, Key::n, ctrlOpt},
    {"plainPaste", "Paste as plain text", Fix::plainPaste, Key::v, ctrlOpt | Flag::shift},
}};

}  // namespace

// The comparison is exact, case included: "snapLeft" gives the action of row 0, "snapleft" gives
// nothing.
std::optional<ShortcutAction> ShortcutAction::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].raw == raw)
            return ShortcutAction(static_cast<Value>(i));
    return std::nullopt;
}

// The result keeps the order of allCases and is empty for a fix that no action belongs to.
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
