/*
 * Turns an unshifted § press into forward Delete while its fix is on, and registers the key under
 * every modifier.
 */
#include "main/core/keys/SectionDelete.h"

#include "platform/KeyCodes.h"

namespace cv {

KeyDecision SectionDelete::decide(const KeyPress& key, KeyContext&, InputEnvironment& env) {
    if (key.code != mac::KeyCode::section || (key.flags & Flag::shift) || !env.isOn(Fix::sectionDelete))
        return KeyDecision::next();
    env.used(Fix::sectionDelete, key.at);
    // Held modifiers survive: Option+§ becomes Option+forward Delete, with the Fn flag added.
    return KeyDecision::rewriteAndGoOn(mac::KeyCode::forwardDelete, key.flags | Flag::secondaryFn);
}

void SectionDelete::markKeys(KeyInterest& keys, InputEnvironment&) {
    keys.addAnyModifiers(mac::KeyCode::section);
}

}  // namespace cv
