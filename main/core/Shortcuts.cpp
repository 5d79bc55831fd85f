/*
 * Keeps the link between keys and actions, and performs an action once it is chosen. current()
 * lays the stored preference over the action's default, and action() answers key presses from a
 * map built out of current() for the whole list of actions. The map lives until clearLookup(), so
 * whatever changes a stored shortcut must call it afterwards, as set(), reset() and resetAll() do.
 * The other questions read the preferences afresh.
 */
#include "main/core/Shortcuts.h"

#include <array>
#include <vector>

#include "main/core/AppDelegate.h"
#include "main/core/ClipboardHistory.h"
#include "main/core/CloseQuits.h"
#include "main/core/Key.h"
#include "main/core/PlainPaste.h"
#include "main/core/PostedEvents.h"
#include "main/core/WindowsShortcuts.h"
#include "main/finder/NewItem.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/SnapMove.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/Preferences.h"

namespace cv::Shortcuts {

bool recording = false;

namespace {

// The optional tells a map not yet built from one that is built and empty. With every shortcut set
// to "none" the map is empty, yet it is not built again at each key press.
std::optional<std::map<Shortcut, ShortcutAction>>& lookupTable() {
    static std::optional<std::map<Shortcut, ShortcutAction>> table;
    return table;
}

mac::Preferences prefs() {
    return mac::Preferences::standard();
}

}  // namespace

// The raw name becomes part of the preference key, as in "shortcut.snapLeft", so renaming an
// action in its table would leave the user's stored choice behind.
std::string key(ShortcutAction action) {
    return "shortcut." + std::string(action.rawValue());
}

// Nothing means that the user has taken the shortcut away. A missing preference, or one that
// fromStored() cannot read, gives the default instead.
std::optional<Shortcut> current(ShortcutAction action) {
    auto stored = prefs().value(key(action));
    if (!stored)
        return action.defaultShortcut();
    // "none" is a choice of its own, so it must return before the fall-back below, which would
    // bring the default back.
    if (auto text = stored->asText(); text && *text == "none")
        return std::nullopt;
    if (auto shortcut = Shortcut::fromStored(*stored))
        return shortcut;
    return action.defaultShortcut();
}

// A shortcut equal to the default is stored by removing the preference. That keeps isDefault()
// true for it, and lets the action follow its default if the table ever changes.
void set(ShortcutAction action, std::optional<Shortcut> shortcut) {
    if (!shortcut)
        prefs().set(key(action), "none");
    else if (*shortcut == action.defaultShortcut())
        prefs().remove(key(action));
    else
        prefs().set(key(action), shortcut->stored());
    clearLookup();
}

void reset(ShortcutAction action) {
    prefs().remove(key(action));
    clearLookup();
}

void resetAll() {
    for (ShortcutAction a : ShortcutAction::allCases)
        prefs().remove(key(a));
    clearLookup();
}

// Judged by whether a preference exists, not by comparing keys, which works because set() never
// stores the default.
bool isDefault(ShortcutAction action) {
    return !prefs().contains(key(action));
}

bool anyChanged() {
    for (ShortcutAction a : ShortcutAction::allCases)
        if (!isDefault(a))
            return true;
    return false;
}

std::string text(ShortcutAction action) {
    auto shortcut = current(action);
    return shortcut ? shortcut->display() : "(no shortcut)";
}

// The first press after clearLookup() pays for reading all the preferences; later ones only search
// the map.
std::optional<ShortcutAction> action(int64_t code, uint64_t flags) {
    auto& table = lookupTable();
    if (!table) {
        // Actions without a shortcut get no entry. If two actions share one, the later in allCases
        // replaces the earlier, so a press leads to one action only.
        table.emplace();
        for (ShortcutAction a : ShortcutAction::allCases)
            if (auto shortcut = current(a))
                table->insert_or_assign(*shortcut, a);
    }
    auto it = table->find(Shortcut(code, flags));
    if (it == table->end())
        return std::nullopt;
    return it->second;
}

// Finds the action that already uses a shortcut, in the order of allCases. Passing the action
// being edited as `except` keeps it from being reported as in conflict with itself.
std::optional<ShortcutAction> owner(const Shortcut& shortcut, std::optional<ShortcutAction> except) {
    for (ShortcutAction a : ShortcutAction::allCases) {
        if (except && *except == a)
            continue;
        // An action without a shortcut cannot match, because an empty optional never equals a
        // value.
        if (current(a) == shortcut)
            return a;
    }
    return std::nullopt;
}

void clearLookup() {
    lookupTable().reset();
}

// Built once, on the first call. A std::map keeps the first of two entries with the same keys, so
// a repeated row added below would be dropped without a word.
const std::map<Shortcut, std::string_view>& macOSShortcuts() {
    static const std::map<Shortcut, std::string_view> table = [] {
        using namespace Flag;
        constexpr uint64_t cmd = command;
        return std::map<Shortcut, std::string_view>{
            {{Key::q, cmd}, "Quit"},
            {{Key::w, cmd}, "Close Window"},
            {{Key::h, cmd}, "Hide"},
            {{Key::m, cmd}, "Minimise"},
            {{Key::tab, cmd}, "the app switcher"},
            {{Key::space, cmd}, "Spotlight"},
            {{Key::space, control}, "switching input sources"},
            {{Key::up, control}, "Mission Control"},
            {{Key::down, control}, "App Exposé"},
            {{Key::left, control}, "moving between Spaces"},
            {{Key::right, control}, "moving between Spaces"},
            {{Key::q, control | cmd}, "Lock Screen"},
            {{Key::c, cmd}, "Copy"},
            {{Key::v, cmd}, "Paste"},
            {{Key::x, cmd}, "Cut"},
            {{Key::z, cmd}, "Undo"},
            {{Key::a, cmd}, "Select All"},
            {{Key::s, cmd}, "Save"},
            {{Key::f, cmd}, "Find"},
            {{Key::n, cmd}, "New"},
            {{Key::o, cmd}, "Open"},
            {{Key::p, cmd}, "Print"},
            {{Key::t, cmd}, "New Tab"},
            {{Key::space, control | cmd}, "emoji"},
        };
    }();
    return table;
}

void withDefaults(const std::function<void()>& body) {
    // The raw stored values are saved rather than the shortcuts, so that "none" comes back as
    // "none" and not as a missing preference.
    std::array<std::optional<mac::PrefValue>, ShortcutAction::count> saved;
    for (ShortcutAction a : ShortcutAction::allCases)
        saved[a.index()] = prefs().value(key(a));
    resetAll();
    body();
    for (ShortcutAction a : ShortcutAction::allCases)
        if (saved[a.index()])
            prefs().set(key(a), *saved[a.index()]);
    // The loop above writes to the preferences directly, past set(), so a map built while the body
    // ran would go on answering with the defaults.
    clearLookup();
}

// There is no default case, so a compiler that checks switches can point out an action added
// without a branch here.
void perform(ShortcutAction action) {
    using namespace Flag;
    switch (action) {
        case ShortcutAction::snapLeft:
            return snap(Key::left);
        case ShortcutAction::snapRight:
            return snap(Key::right);
        case ShortcutAction::snapUp:
            return snap(Key::up);
        case ShortcutAction::snapDown:
            return snap(Key::down);
        // The argument gives the direction: false for the left, true for the right.
        case ShortcutAction::otherScreenLeft:
            return moveToNextScreen(false);
        case ShortcutAction::otherScreenRight:
            return moveToNextScreen(true);
        case ShortcutAction::minimiseAll:
            return cv::minimiseAll();
        case ShortcutAction::keepOnTop:
            return KeepOnTop::shared().toggleFrontWindow();
        case ShortcutAction::clipboardHistory:
            return ClipboardHistory::shared().open();
        case ShortcutAction::openFinder:
            return openFinderWindow();
        // Posts Control+Command+Q, the system's own Lock Screen shortcut, as listed in
        // macOSShortcuts().
        case ShortcutAction::lockScreen:
            return postKeystroke(Key::q, control | command);
        case ShortcutAction::taskView:
            openApp("com.apple.exposelauncher");
            return;
        case ShortcutAction::emoji:
            return postKeystroke(Key::space, control | command);
        // Shift+Control+Command+4 is the system shortcut that copies a chosen part of the screen
        // to the clipboard.
        case ShortcutAction::snip:
            return postKeystroke(Key::four, shift | control | command);
        case ShortcutAction::taskManager:
            return TaskManager::openFromShortcut();
        case ShortcutAction::newItem:
            // Without a delegate, or before it has its newItem, the action does nothing.
            if (delegate && delegate->newItem)
                delegate->newItem->showMenuForFinder();
            return;
        case ShortcutAction::plainPaste:
            return PlainPaste::paste();
    }
}

}  // namespace cv::Shortcuts
