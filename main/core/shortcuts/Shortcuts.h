#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "main/core/shortcuts/Shortcut.h"
#include "main/core/shortcuts/ShortcutAction.h"

namespace cv {

// The configurable shortcuts: their storage in the preferences ("shortcut." followed by the
// action's raw value: absent for the default, "none" for no shortcut, or a stored shortcut),
// the lookup the event tap asks on every key-down, and their display. Main thread only.
namespace Shortcuts {

// The preferences key of an action.
std::string key(ShortcutAction action);

// The action's shortcut now: nothing for "none", the stored shortcut when readable, else the
// default.
std::optional<Shortcut> current(ShortcutAction action);
// Stores "none" for no shortcut, removes the key for the default, else stores the shortcut.
void set(ShortcutAction action, std::optional<Shortcut> shortcut);
void reset(ShortcutAction action);
void resetAll();
// True when nothing is stored for the action (a stored "none" is not the default).
bool isDefault(ShortcutAction action);
bool anyChanged();
// The display of the current shortcut, or "(no shortcut)".
std::string text(ShortcutAction action);

// The action whose current shortcut is `code` with `flags` masked by `modifierMask`. When two
// actions share a shortcut the later one wins.
std::optional<ShortcutAction> action(int64_t code, uint64_t flags);
// The first action, other than `except`, whose current shortcut is `shortcut`.
std::optional<ShortcutAction> owner(const Shortcut& shortcut, std::optional<ShortcutAction> except);
// Forgets the lookup table; the next lookup rebuilds it from the preferences.
void clearLookup();

// The system's own shortcuts a new shortcut is checked against, with the names used in the
// warning.
const std::map<Shortcut, std::string_view>& macOSShortcuts();

// Runs `body` with every action on its default and puts the stored values back afterwards.
void withDefaults(const std::function<void()>& body);

// Runs the action.
void perform(ShortcutAction action);

// True while a recorder field records; the event tap then passes every key untouched.
extern bool recording;

}  // namespace Shortcuts

}  // namespace cv
