/*
 * Rewrites single key presses into the keys a Mac text field expects. Each decide() tests the key
 * and the fix's switch first, then the front application where that matters, and counts a use only
 * when the rewrite is certain. SectionDelete answers with an empty optional when the key is not
 * its own, the others with next().
 */
#include "main/core/TextKeys.h"

#include <algorithm>

#include "main/core/Key.h"

namespace cv {

namespace {

template <class List, class T>
bool listed(const List& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<KeyDecision> SectionDelete::decide(const KeyPress& key, InputEnvironment& env) {
    if (key.code != Key::section || (key.flags & Flag::shift) || !env.isOn(Fix::sectionDelete))
        return std::nullopt;
    env.used(Fix::sectionDelete);
    // The modifiers held are kept, and the Fn flag is added to them for the forward delete key.
    return KeyDecision::rewrite(Key::forwardDelete, key.flags | Flag::secondaryFn);
}

KeyDecision CtrlAsCommand::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    // Shift is masked out before comparing, so Control and Control+Shift go on, while
    // Control+Option or Control+Command are left alone.
    if ((key.mods() & ~Flag::shift) != Flag::control)
        return KeyDecision::next();
    const bool known = listed(ctrlToCommand, key.code) || key.code == Key::y || key.code == Key::backspace ||
                       key.code == Key::forwardDelete || key.code == Key::left || key.code == Key::right;
    if (!known || !env.isOn(Fix::ctrlAsCommand))
        return KeyDecision::next();
    if (listed(ctrlExcluded, context.bundle()))
        return KeyDecision::next();
    // Finder's copy-path key keeps Control+Shift+C.
    if (key.code == Key::c && key.mods() == (Flag::control | Flag::shift) && context.isFinder() &&
        env.isOn(Fix::finderKeys))
        return KeyDecision::next();

    env.used(Fix::ctrlAsCommand);
    // Control+Y becomes Command+Shift+Z, the usual Mac shortcut for redo.
    if (key.code == Key::y)
        return KeyDecision::rewrite(Key::z, Flag::command | Flag::shift);
    if (key.code == Key::backspace || key.code == Key::forwardDelete)
        return KeyDecision::rewrite(key.code, Flag::option);
    // Option with an arrow moves by a word, and a held Shift is kept: Control+Shift+Left becomes
    // Option+Shift+Left, which extends the selection.
    if (key.code == Key::left || key.code == Key::right)
        return KeyDecision::rewrite(key.code, key.shiftPart() | arrowFlags | Flag::option);
    return KeyDecision::rewrite(key.code, key.shiftPart() | Flag::command);
}

KeyDecision HomeEnd::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if ((key.code != Key::home && key.code != Key::end) || !env.isOn(Fix::homeEnd))
        return KeyDecision::next();
    if (listed(homeEndExcluded, context.bundle()))
        return KeyDecision::next();
    env.used(Fix::homeEnd);
    const bool document = key.mods() & Flag::control;
    const bool home = key.code == Key::home;
    // Home becomes Command+Left, the start of the line, and Control+Home becomes Command+Up, the
    // start of the document. End uses Right and Down in the same way.
    const int64_t code = document ? (home ? Key::up : Key::down) : (home ? Key::left : Key::right);
    return KeyDecision::rewrite(code, key.shiftPart() | arrowFlags | Flag::command);
}

}  // namespace cv
