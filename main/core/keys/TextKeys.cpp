/*
 * Rewrites Windows-style editing keys into their Mac equivalents. Each decision tests the key
 * first, then the fix's switch, then, for the two fixes with an exclusion list, the frontmost
 * bundle. Use is reported only once a rewrite is certain, so a key that passes through leaves no
 * trace.
 */
#include "main/core/keys/TextKeys.h"

#include <algorithm>

#include "platform/KeyCodes.h"

namespace cv {

namespace {

template <class List, class T>
bool listed(const List& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<KeyDecision> SectionDelete::decide(const KeyPress& key, InputEnvironment& env) {
    // An empty result means the key is not handled here, which includes § with Shift.
    if (key.code != mac::KeyCode::section || (key.flags & Flag::shift) || !env.isOn(Fix::sectionDelete))
        return std::nullopt;
    env.used(Fix::sectionDelete);
    return KeyDecision::rewrite(mac::KeyCode::forwardDelete, key.flags | Flag::secondaryFn);
}

KeyDecision CtrlAsCommand::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    // Control must be held, and Shift is the only other modifier allowed: Control+Option+C passes
    // through.
    if ((key.mods() & ~Flag::shift) != Flag::control)
        return KeyDecision::next();
    const bool known = listed(ctrlToCommand, key.code) || key.code == mac::KeyCode::y ||
                       key.code == mac::KeyCode::backspace || key.code == mac::KeyCode::forwardDelete ||
                       key.code == mac::KeyCode::left || key.code == mac::KeyCode::right;
    if (!known || !env.isOn(Fix::ctrlAsCommand))
        return KeyDecision::next();
    if (listed(ctrlExcluded, context.bundle()))
        return KeyDecision::next();
    // Finder's copy-path key keeps Control+Shift+C.
    if (key.code == mac::KeyCode::c && key.mods() == (Flag::control | Flag::shift) && context.isFinder() &&
        env.isOn(Fix::finderKeys))
        return KeyDecision::next();

    env.used(Fix::ctrlAsCommand);
    // Redo has its own Mac shortcut, so the key changes as well as the flags.
    if (key.code == mac::KeyCode::y)
        return KeyDecision::rewrite(mac::KeyCode::z, Flag::command | Flag::shift);
    // Shift is dropped here: Control+Shift+Backspace becomes Option+Backspace.
    if (key.code == mac::KeyCode::backspace || key.code == mac::KeyCode::forwardDelete)
        return KeyDecision::rewrite(key.code, Flag::option);
    // Shift is kept so that selecting works: Control+Shift+Left becomes Shift+Option+Left.
    if (key.code == mac::KeyCode::left || key.code == mac::KeyCode::right)
        return KeyDecision::rewrite(key.code, key.shiftPart() | arrowFlags | Flag::option);
    return KeyDecision::rewrite(key.code, key.shiftPart() | Flag::command);
}

KeyDecision HomeEnd::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if ((key.code != mac::KeyCode::home && key.code != mac::KeyCode::end) || !env.isOn(Fix::homeEnd))
        return KeyDecision::next();
    if (listed(homeEndExcluded, context.bundle()))
        return KeyDecision::next();
    env.used(Fix::homeEnd);
    const bool document = key.mods() & Flag::control;
    const bool home = key.code == mac::KeyCode::home;
    // Control picks the vertical arrows for the document, otherwise the horizontal ones serve for
    // the line.
    const int64_t code = document ? (home ? mac::KeyCode::up : mac::KeyCode::down)
                                  : (home ? mac::KeyCode::left : mac::KeyCode::right);
    // The flags are built anew, so Control does not reach the result: Control+Shift+End becomes
    // Shift+Command+Down.
    return KeyDecision::rewrite(code, key.shiftPart() | arrowFlags | Flag::command);
}

}  // namespace cv
