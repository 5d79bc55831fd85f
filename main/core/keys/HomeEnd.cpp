/*
 * Rewrites Home and End into Command with an arrow key, except in the excluded applications, whose
 * keys pass through uncounted.
 */
#include "main/core/keys/HomeEnd.h"

#include "main/core/app/BreakTable.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace K = mac::KeyCode;

KeyDecision HomeEnd::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if ((key.code != K::home && key.code != K::end) || !env.isOn(Fix::homeEnd))
        return KeyDecision::next();
    if (isListed(homeEndExcluded, context.bundle()))
        return KeyDecision::next();
    env.used(Fix::homeEnd, key.at);
    const bool document = key.mods() & Flag::control;
    const bool home = key.code == K::home;
    // Control only picks the axis and is not passed on; Shift is kept to extend the selection.
    // Control+Shift+Home thus becomes Command+Shift+Up, and plain End becomes Command+Right.
    const int64_t code = document ? (home ? K::up : K::down) : (home ? K::left : K::right);
    if (BreakTable::isBroken(FeatureBreak::homeEnd))
        return KeyDecision::next();
    return KeyDecision::rewrite(code, key.shiftPart() | arrowFlags | Flag::command);
}

void HomeEnd::markKeys(KeyInterest& keys, InputEnvironment&) {
    keys.addAnyModifiers(K::home);
    keys.addAnyModifiers(K::end);
}

}  // namespace cv
