/*
 * Turns a key press that matches a configured shortcut into a swallowed key and a closure that
 * performs the action. A press that matches nothing, or whose action is not available now, is
 * passed on as next().
 */
#include "main/core/ShortcutKeys.h"

#include "main/core/Shortcuts.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/Preferences.h"

namespace cv {

KeyDecision ConfigurableShortcuts::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    auto found = Shortcuts::action(key.code, key.flags);
    if (!found)
        return KeyDecision::next();
    const ShortcutAction action = *found;
    if (action == ShortcutAction::newItem && !context.isFinder())
        return KeyDecision::next();
    // Clipboard history is taken without asking for its switch.
    const bool allowed = action == ShortcutAction::clipboardHistory || env.isOn(action.fix());
    if (!allowed)
        return KeyDecision::next();
    // No use is counted here for these; the Task Manager shortcut is counted only when Activity
    // Monitor is set to open in its place.
    const bool countsItself = action == ShortcutAction::keepOnTop ||
                              action == ShortcutAction::clipboardHistory ||
                              (action == ShortcutAction::taskManager &&
                               !TaskManager::useActivityMonitor(mac::Preferences::standard()));
    if (!countsItself)
        env.used(action.fix());
    return KeyDecision::swallow([action] { Shortcuts::perform(action); });
}

}  // namespace cv
