/*
 * Answers a few fixed Windows key combinations, each matched with exactly its own modifiers, and
 * Control+Option with a digit for the Dock. Both classes hang on the same fix. A match is either
 * rewritten into a Mac shortcut or swallowed with a closure that does the work.
 */
#include "main/core/WindowsShortcuts.h"

#include <algorithm>

#include "main/core/Key.h"
#include "main/core/PostedEvents.h"
#include "main/switcher/DockPreviews.h"

namespace cv {

KeyDecision WindowsShortcuts::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    const uint64_t mods = key.mods();
    const bool printScreen = key.code == Key::f13 && mods == 0;
    const bool altF4 = key.code == Key::f4 && mods == Flag::option;
    const bool forceQuit = (key.code == Key::forwardDelete || key.code == Key::backspace) &&
                           mods == (Flag::control | Flag::option);
    if (!(printScreen || altF4 || forceQuit) || !env.isOn(Fix::windowsShortcuts))
        return KeyDecision::next();
    env.used(Fix::windowsShortcuts);
    if (printScreen)
        return KeyDecision::swallow([] {
            // Command+Shift+5, the system's screenshot shortcut, is posted only when the launcher
            // could not be opened.
            if (!openApp("com.apple.screenshot.launcher"))
                postKeystroke(Key::five, Flag::command | Flag::shift);
        });
    // In Finder this closes the window with Command+W; elsewhere it quits with Command+Q.
    if (altF4)
        return KeyDecision::rewrite(context.isFinder() ? Key::w : Key::q, Flag::command);
    return KeyDecision::swallow([] { openForceQuit(false); });
}

KeyDecision DockDigits::decide(const KeyPress& key, KeyContext&, InputEnvironment& env) {
    if (key.mods() != (Flag::control | Flag::option))
        return KeyDecision::next();
    auto it = std::find(Key::digits.begin(), Key::digits.end(), key.code);
    if (it == Key::digits.end() || !env.isOn(Fix::windowsShortcuts))
        return KeyDecision::next();
    // The index is the key's place in Key::digits, counted from 0, not the number printed on it.
    const int index = static_cast<int>(it - Key::digits.begin());
    env.used(Fix::windowsShortcuts);
    return KeyDecision::swallow([index] { DockPreviews::shared().openDockApp(index); });
}

}  // namespace cv
