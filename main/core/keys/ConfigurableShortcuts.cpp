/*
 * Looks a key up in the current shortcuts and runs the matching action later, through the
 * swallowed key's callback. Each check that fails passes the key on unchanged, so a shortcut that
 * cannot act still reaches the following steps.
 */
#include "main/core/keys/ConfigurableShortcuts.h"

#include "main/core/shortcuts/Shortcuts.h"

namespace cv {

KeyDecision ConfigurableShortcuts::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    auto found = shortcuts_.action(key.code, key.flags);
    if (!found)
        return KeyDecision::next();
    const ShortcutAction action = *found;
    if (action == ShortcutAction::newItem && !context.isFinder())
        return KeyDecision::next();
    // Clipboard history's shortcut opens its panel even while the fix is off: the panel offers to
    // switch it on.
    const bool allowed = action == ShortcutAction::clipboardHistory || env.isOn(action.fix());
    if (!allowed)
        return KeyDecision::next();
    const Shortcuts::Work* work = shortcuts_.readyWork(action);
    if (!work)
        return KeyDecision::next();
    // Work that counts itself is skipped here, or one press would count twice.
    if (!work->countsItself)
        env.used(action.fix(), key.at);
    // The function is copied, so the callback does not depend on `work` staying valid.
    return context.swallow([run = work->run] { run(); });
}

void ConfigurableShortcuts::markKeys(KeyInterest& keys, InputEnvironment&) {
    for (const auto& [shortcut, action] : shortcuts_.lookup())
        keys.add(shortcut.code, shortcut.mods);
}

}  // namespace cv
