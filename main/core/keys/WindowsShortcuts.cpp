#include "main/core/keys/WindowsShortcuts.h"

#include <algorithm>

#include "main/core/keys/PostedEvents.h"
#include "main/switcher/DockPreviews.h"
#include "platform/KeyCodes.h"

namespace cv {

KeyDecision WindowsShortcuts::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    const uint64_t mods = key.mods();
    const bool printScreen = key.code == mac::KeyCode::f13 && mods == 0;
    const bool altF4 = key.code == mac::KeyCode::f4 && mods == Flag::option;
    const bool forceQuit = (key.code == mac::KeyCode::forwardDelete || key.code == mac::KeyCode::backspace) &&
                           mods == (Flag::control | Flag::option);
    if (!(printScreen || altF4 || forceQuit) || !env.isOn(Fix::windowsShortcuts))
        return KeyDecision::next();
    env.used(Fix::windowsShortcuts);
    if (printScreen)
        return KeyDecision::swallow([] {
            if (!openApp("com.apple.screenshot.launcher"))
                postKeystroke(mac::KeyCode::five, Flag::command | Flag::shift);
        });
    if (altF4)
        return KeyDecision::rewrite(context.isFinder() ? mac::KeyCode::w : mac::KeyCode::q, Flag::command);
    return KeyDecision::swallow([] { openForceQuit(false); });
}

KeyDecision DockDigits::decide(const KeyPress& key, KeyContext&, InputEnvironment& env) {
    if (key.mods() != (Flag::control | Flag::option))
        return KeyDecision::next();
    auto it = std::find(mac::KeyCode::digits.begin(), mac::KeyCode::digits.end(), key.code);
    if (it == mac::KeyCode::digits.end() || !env.isOn(Fix::windowsShortcuts))
        return KeyDecision::next();
    const int index = static_cast<int>(it - mac::KeyCode::digits.begin());
    env.used(Fix::windowsShortcuts);
    return KeyDecision::swallow([index] { DockPreviews::shared().openDockApp(index); });
}

}  // namespace cv
