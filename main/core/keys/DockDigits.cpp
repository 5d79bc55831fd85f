/*
 * Turns Control+Option with a digit key into deferred work that opens a Dock application, chosen
 * by the key's position in the digit table.
 */
#include "main/core/keys/DockDigits.h"

#include <algorithm>

#include "platform/KeyCodes.h"

namespace cv {

KeyDecision DockDigits::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if (!openDockApp || key.mods() != (Flag::control | Flag::option))
        return KeyDecision::next();
    const auto& digits = mac::KeyCode::digits;
    auto it = std::find(digits.begin(), digits.end(), key.code);
    if (it == digits.end() || !env.isOn(Fix::windowsShortcuts))
        return KeyDecision::next();
    // The third code in the table gives index 2.
    const int index = static_cast<int>(it - digits.begin());
    env.used(Fix::windowsShortcuts, key.at);
    // The work runs later from the queue, so it carries its own copy of the callback.
    return context.swallow([open = openDockApp, index] { open(index); });
}

// Marks the keys even while the fix is off or openDockApp is empty: decide tests both at each
// press, so neither change needs a re-marking.
void DockDigits::markKeys(KeyInterest& keys, InputEnvironment&) {
    for (int64_t code : mac::KeyCode::digits)
        keys.add(code, Flag::control | Flag::option);
}

}  // namespace cv
