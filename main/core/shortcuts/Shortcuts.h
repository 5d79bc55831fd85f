#pragma once

#include <array>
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
// the lookup the event tap asks on every key-down, the work behind each action, and their
// display. Main thread only.
class Shortcuts {
  public:
    // What runs an action, provided by the feature behind it. An action nobody provides is not
    // built: its shortcut passes through and counts nothing.
    struct Work {
        std::function<void()> run;
        // Whether the action can run now; an action that cannot lets its key through. Empty
        // means always.
        std::function<bool()> ready;
        // The action counts its own use (when it really did something); otherwise the key road
        // counts one use of the action's fix.
        bool countsItself = false;
    };

    // The preferences key of an action.
    static std::string key(ShortcutAction action);
    // The action's shortcut now: nothing for "none", the stored shortcut when readable, else the
    // default.
    static std::optional<Shortcut> current(ShortcutAction action);
    // True when nothing is stored for the action (a stored "none" is not the default).
    static bool isDefault(ShortcutAction action);
    static bool anyChanged();
    // The display of the current shortcut, or "(no shortcut)".
    static std::string text(ShortcutAction action);
    // The first action, other than `except`, whose current shortcut is `shortcut`.
    static std::optional<ShortcutAction> owner(const Shortcut& shortcut,
                                               std::optional<ShortcutAction> except);
    // The system's own shortcuts a new shortcut is checked against, with the names used in the
    // warning.
    static const std::map<Shortcut, std::string_view>& macOSShortcuts();

    // Stores "none" for no shortcut, removes the key for the default, else stores the shortcut.
    void set(ShortcutAction action, std::optional<Shortcut> shortcut);
    void reset(ShortcutAction action);
    void resetAll();
    // Runs `body` with every action on its default and puts the stored values back afterwards.
    void withDefaults(const std::function<void()>& body);

    // The action whose current shortcut is `code` with `flags` masked by `modifierMask`. When two
    // actions share a shortcut the later one wins.
    std::optional<ShortcutAction> action(int64_t code, uint64_t flags);
    // Every current shortcut with its action, as `action` looks them up.
    const std::map<Shortcut, ShortcutAction>& lookup();
    // Forgets the lookup table; the next lookup rebuilds it from the preferences.
    void clearLookup() {
        lookup_.reset();
        ++lookupVersion_;
    }
    // Changes whenever the lookup table is forgotten, so who keeps what it read from the table
    // knows to read it again.
    uint64_t lookupVersion() const { return lookupVersion_; }

    // Gives an action its work.
    void provide(ShortcutAction action, Work work);
    // The action's work when it is built and can run now; else nothing.
    const Work* readyWork(ShortcutAction action) const;
    // Runs the action; nothing when it is not built.
    void perform(ShortcutAction action) const;

    // True while a recorder field records; the event tap then passes every key untouched.
    bool recording = false;

  private:
    std::optional<std::map<Shortcut, ShortcutAction>> lookup_;
    uint64_t lookupVersion_ = 0;
    std::array<Work, ShortcutAction::count> work_;
};

}  // namespace cv
