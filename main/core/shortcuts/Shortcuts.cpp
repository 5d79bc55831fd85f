/*
 * Keeps each action's shortcut in the preferences and finds and runs the action for a key press. A
 * missing preference means the default, the text "none" means no shortcut, and a dictionary holds
 * the user's own keys. action() searches a map built from those values on first use, so every
 * change made here ends in clearLookup(). The work behind an action is given by provide() and run
 * by perform() if it is ready.
 */
#include "main/core/shortcuts/Shortcuts.h"

#include <array>
#include <vector>

#include "main/core/keys/EventFlags.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"

namespace cv {

namespace {

mac::Preferences prefs() {
    return mac::Preferences::standard();
}

}  // namespace

std::string Shortcuts::key(ShortcutAction action) {
    return "shortcut." + std::string(action.rawValue());
}

// A stored value that is neither "none" nor a valid dictionary falls back to the default, so an
// unreadable preference doesn't leave the action without keys.
std::optional<Shortcut> Shortcuts::current(ShortcutAction action) {
    auto stored = prefs().value(key(action));
    if (!stored)
        return action.defaultShortcut();
    if (auto text = stored->asText(); text && *text == "none")
        return std::nullopt;
    if (auto shortcut = Shortcut::fromStored(*stored))
        return shortcut;
    return action.defaultShortcut();
}

// The default is stored as no value at all, which is what isDefault() tests: recording
// Control-Option-D for minimiseAll by hand leaves it unchanged in that sense.
void Shortcuts::set(ShortcutAction action, std::optional<Shortcut> shortcut) {
    if (!shortcut)
        prefs().set(key(action), "none");
    else if (*shortcut == action.defaultShortcut())
        prefs().remove(key(action));
    else
        prefs().set(key(action), shortcut->stored());
    clearLookup();
}

void Shortcuts::reset(ShortcutAction action) {
    prefs().remove(key(action));
    clearLookup();
}

void Shortcuts::resetAll() {
    for (ShortcutAction a : ShortcutAction::allCases)
        prefs().remove(key(a));
    clearLookup();
}

bool Shortcuts::isDefault(ShortcutAction action) {
    return !prefs().contains(key(action));
}

bool Shortcuts::anyChanged() {
    for (ShortcutAction a : ShortcutAction::allCases)
        if (!isDefault(a))
            return true;
    return false;
}

std::string Shortcuts::text(ShortcutAction action) {
    auto shortcut = current(action);
    return shortcut ? shortcut->display() : "(no shortcut)";
}

// The reference points into the cached map, so don't keep it across a set or reset. If two actions
// hold the same keys, the later one in allCases wins here, whereas owner() returns the first.
const std::map<Shortcut, ShortcutAction>& Shortcuts::lookup() {
    if (!lookup_) {
        lookup_.emplace();
        for (ShortcutAction a : ShortcutAction::allCases)
            if (auto shortcut = current(a))
                lookup_->insert_or_assign(*shortcut, a);
    }
    return *lookup_;
}

// The Shortcut constructor masks the event's flags just as it did those of the map's keys, so the
// two compare equal whatever other flags the event carries.
std::optional<ShortcutAction> Shortcuts::action(int64_t code, uint64_t flags) {
    const auto& table = lookup();
    auto it = table.find(Shortcut(code, flags));
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// Asks current() for each action instead of using the cached map. An action without a shortcut
// gives nullopt there and so matches nothing.
std::optional<ShortcutAction> Shortcuts::owner(const Shortcut& shortcut,
                                               std::optional<ShortcutAction> except) {
    for (ShortcutAction a : ShortcutAction::allCases) {
        if (except && *except == a)
            continue;
        if (current(a) == shortcut)
            return a;
    }
    return std::nullopt;
}

// Built once, on the first call, and kept for the rest of the run, so iterators into it stay
// valid. The recorder puts the names in the middle of a sentence, hence the lower case of "the app
// switcher".
const std::map<Shortcut, std::string_view>& Shortcuts::macOSShortcuts() {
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

void Shortcuts::withDefaults(const std::function<void()>& body) {
    std::array<std::optional<mac::PrefValue>, ShortcutAction::count> saved;
    // The raw values are saved rather than the shortcuts from current(), so that "none" comes back
    // as "none" and an action on its default isn't given a stored value.
    for (ShortcutAction a : ShortcutAction::allCases)
        saved[a.index()] = prefs().value(key(a));
    resetAll();
    body();
    for (ShortcutAction a : ShortcutAction::allCases)
        if (saved[a.index()])
            prefs().set(key(a), *saved[a.index()]);
    // The body may have filled the map with the defaults, which no longer hold once the saved
    // values are back.
    clearLookup();
}

void Shortcuts::provide(ShortcutAction action, Work work) {
    work_[action.index()] = std::move(work);
}

// Work without a ready test counts as ready, and work without run as not provided. The pointer
// leads into work_, so a later provide() for the same action changes what it points to.
const Shortcuts::Work* Shortcuts::readyWork(ShortcutAction action) const {
    const Work& work = work_[action.index()];
    if (!work.run || (work.ready && !work.ready()))
        return nullptr;
    return &work;
}

void Shortcuts::perform(ShortcutAction action) const {
    if (const Work* work = readyWork(action))
        work->run();
}

}  // namespace cv
