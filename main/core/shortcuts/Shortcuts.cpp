#include "main/core/shortcuts/Shortcuts.h"

#include <array>
#include <vector>

#include "main/core/clipboard/ClipboardHistory.h"
#include "main/core/keys/CloseQuits.h"
#include "main/core/keys/PlainPaste.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/keys/WindowsShortcuts.h"
#include "main/finder/NewItem.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/SnapMove.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"

namespace cv::Shortcuts {

bool recording = false;

namespace {

std::optional<std::map<Shortcut, ShortcutAction>>& lookupTable() {
    static std::optional<std::map<Shortcut, ShortcutAction>> table;
    return table;
}

mac::Preferences prefs() {
    return mac::Preferences::standard();
}

}  // namespace

std::string key(ShortcutAction action) {
    return "shortcut." + std::string(action.rawValue());
}

std::optional<Shortcut> current(ShortcutAction action) {
    auto stored = prefs().value(key(action));
    if (!stored)
        return action.defaultShortcut();
    if (auto text = stored->asText(); text && *text == "none")
        return std::nullopt;
    if (auto shortcut = Shortcut::fromStored(*stored))
        return shortcut;
    return action.defaultShortcut();
}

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

std::optional<ShortcutAction> action(int64_t code, uint64_t flags) {
    auto& table = lookupTable();
    if (!table) {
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

std::optional<ShortcutAction> owner(const Shortcut& shortcut, std::optional<ShortcutAction> except) {
    for (ShortcutAction a : ShortcutAction::allCases) {
        if (except && *except == a)
            continue;
        if (current(a) == shortcut)
            return a;
    }
    return std::nullopt;
}

void clearLookup() {
    lookupTable().reset();
}

const std::map<Shortcut, std::string_view>& macOSShortcuts() {
    static const std::map<Shortcut, std::string_view> table = [] {
        using namespace Flag;
        constexpr uint64_t cmd = command;
        return std::map<Shortcut, std::string_view>{
            {{mac::KeyCode::q, cmd}, "Quit"},
            {{mac::KeyCode::w, cmd}, "Close Window"},
            {{mac::KeyCode::h, cmd}, "Hide"},
            {{mac::KeyCode::m, cmd}, "Minimise"},
            {{mac::KeyCode::tab, cmd}, "the app switcher"},
            {{mac::KeyCode::space, cmd}, "Spotlight"},
            {{mac::KeyCode::space, control}, "switching input sources"},
            {{mac::KeyCode::up, control}, "Mission Control"},
            {{mac::KeyCode::down, control}, "App Exposé"},
            {{mac::KeyCode::left, control}, "moving between Spaces"},
            {{mac::KeyCode::right, control}, "moving between Spaces"},
            {{mac::KeyCode::q, control | cmd}, "Lock Screen"},
            {{mac::KeyCode::c, cmd}, "Copy"},
            {{mac::KeyCode::v, cmd}, "Paste"},
            {{mac::KeyCode::x, cmd}, "Cut"},
            {{mac::KeyCode::z, cmd}, "Undo"},
            {{mac::KeyCode::a, cmd}, "Select All"},
            {{mac::KeyCode::s, cmd}, "Save"},
            {{mac::KeyCode::f, cmd}, "Find"},
            {{mac::KeyCode::n, cmd}, "New"},
            {{mac::KeyCode::o, cmd}, "Open"},
            {{mac::KeyCode::p, cmd}, "Print"},
            {{mac::KeyCode::t, cmd}, "New Tab"},
            {{mac::KeyCode::space, control | cmd}, "emoji"},
        };
    }();
    return table;
}

void withDefaults(const std::function<void()>& body) {
    std::array<std::optional<mac::PrefValue>, ShortcutAction::count> saved;
    for (ShortcutAction a : ShortcutAction::allCases)
        saved[a.index()] = prefs().value(key(a));
    resetAll();
    body();
    for (ShortcutAction a : ShortcutAction::allCases)
        if (saved[a.index()])
            prefs().set(key(a), *saved[a.index()]);
    clearLookup();
}

void perform(ShortcutAction action) {
    using namespace Flag;
    switch (action) {
        case ShortcutAction::snapLeft:
            return snap(mac::KeyCode::left);
        case ShortcutAction::snapRight:
            return snap(mac::KeyCode::right);
        case ShortcutAction::snapUp:
            return snap(mac::KeyCode::up);
        case ShortcutAction::snapDown:
            return snap(mac::KeyCode::down);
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
        case ShortcutAction::lockScreen:
            return postKeystroke(mac::KeyCode::q, control | command);
        case ShortcutAction::taskView:
            openApp("com.apple.exposelauncher");
            return;
        case ShortcutAction::emoji:
            return postKeystroke(mac::KeyCode::space, control | command);
        case ShortcutAction::snip:
            return postKeystroke(mac::KeyCode::four, shift | control | command);
        case ShortcutAction::taskManager:
            return TaskManager::openFromShortcut();
        case ShortcutAction::newItem:
            return NewItem::shared().showMenuForFinder();
        case ShortcutAction::plainPaste:
            return PlainPaste::paste();
    }
}

}  // namespace cv::Shortcuts
