/*
 * Turns File Explorer's keys into Finder's own while Finder has the keyboard and no text is being
 * edited. Each key is first looked up in a fixed table, and one that neither the table nor cut and
 * paste names leaves at once. Cut and paste is tried next, then the table's rule is carried out by
 * rewriting the key or showing the address bar. What carries over from key to key is the
 * pasteboard count of a pending cut, set by Command+X and cleared by the next Command+C or
 * Command+V in Finder.
 */
#include "main/core/keys/FinderKeys.h"

#include <array>

#include "main/core/app/BreakTable.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace {

using namespace Flag;

enum class Effect : uint8_t { rewrite, addressBar, copyPath };

// One Finder key: the modifiers held, one or two keys, and what it becomes.
struct Rule {
    uint64_t mods;
    int64_t code;
    // A second key with the same meaning, as the keypad's Enter beside Return; `none` when there
    // is one key.
    int64_t otherCode;
    Effect effect;
    // Read for `rewrite` and `copyPath`; an `addressBar` rule leaves both targets at 0.
    int64_t toCode;
    uint64_t toFlags;
};

constexpr int64_t none = -1;
constexpr uint64_t arrowCommand = command | arrowFlags;

// Tried top to bottom; the first match decides. All count a use of the Finder keys.
constexpr std::array<Rule, 15> explorerRules = {{
    {option, mac::KeyCode::left, none, Effect::rewrite, mac::KeyCode::leftBracket, command},
    {option, mac::KeyCode::right, none, Effect::rewrite, mac::KeyCode::rightBracket, command},
    {option, mac::KeyCode::up, none, Effect::rewrite, mac::KeyCode::up, arrowCommand},
    {option, mac::KeyCode::d, none, Effect::addressBar, 0, 0},
    {option, mac::KeyCode::returnKey, mac::KeyCode::enter, Effect::rewrite, mac::KeyCode::i,
     command | option},
    {control | shift, mac::KeyCode::c, none, Effect::copyPath, mac::KeyCode::c, command | option},
    {command, mac::KeyCode::i, none, Effect::rewrite, mac::KeyCode::i, command | option},
    {control | shift, mac::KeyCode::n, none, Effect::rewrite, mac::KeyCode::n, command | shift},
    {control, mac::KeyCode::l, none, Effect::addressBar, 0, 0},
    {shift, mac::KeyCode::forwardDelete, none, Effect::rewrite, mac::KeyCode::backspace, command | option},
    {0, mac::KeyCode::returnKey, mac::KeyCode::enter, Effect::rewrite, mac::KeyCode::down, arrowCommand},
    {0, mac::KeyCode::backspace, none, Effect::rewrite, mac::KeyCode::leftBracket, command},
    {0, mac::KeyCode::forwardDelete, none, Effect::rewrite, mac::KeyCode::backspace, command},
    {0, mac::KeyCode::f4, none, Effect::addressBar, 0, 0},
    {0, mac::KeyCode::f2, none, Effect::rewrite, mac::KeyCode::returnKey, 0},
}};

// The held modifiers must equal the rule's, not just include them: Option+Left goes back, while
// Option+Shift+Left matches nothing and passes through.
const Rule* explorerRule(const KeyPress& key) {
    for (const Rule& r : explorerRules)
        if (r.mods == key.mods() &&
            (r.code == key.code ||
             (r.otherCode == key.code && !BreakTable::isBroken(FeatureBreak::finderKeysOtherKey))))
            return &r;
    return nullptr;
}

bool isCutPasteKey(const KeyPress& key) {
    return key.mods() == command &&
           (key.code == mac::KeyCode::x || key.code == mac::KeyCode::c || key.code == mac::KeyCode::v);
}

}  // namespace

// The cheap test comes first, so other applications never cost an Accessibility question. During a
// rename Return, Backspace and the rest keep their text meaning.
bool FinderKeys::finderHasKeys(KeyContext& context, InputEnvironment& env) {
    return context.isFinder() && context.app() && !env.isEditingText(context.app()->pid);
}

KeyDecision FinderKeys::cutPaste(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if (!isCutPasteKey(key) || !env.isOn(Fix::finderCutPaste) || !finderHasKeys(context, env))
        return KeyDecision::next();
    // The count is read before Finder sees the rewritten key, so Finder's copy raises it by one
    // afterwards.
    if (key.code == mac::KeyCode::x) {
        cut_ = env.pasteboardChangeCount();
        return KeyDecision::rewrite(mac::KeyCode::c, command);
    }
    if (key.code == mac::KeyCode::c) {
        cut_.reset();
        return KeyDecision::next();
    }
    // The copy that the cut made is the one change allowed since: after any later copy the
    // pasteboard no longer holds what was cut, and the paste is a plain paste.
    const bool stillCut = cut_ && env.pasteboardChangeCount() - *cut_ <= 1;
    // A cut at count 41 becomes 42 with Finder's copy, so the paste moves; one more copy makes 43,
    // a difference of 2, and the paste stays plain. The cut is spent either way, so a second
    // Command+V cannot move again.
    cut_.reset();
    if (!stillCut)
        return KeyDecision::next();
    env.used(Fix::finderCutPaste, key.at);
    if (BreakTable::isBroken(FeatureBreak::finderCutPaste))
        return KeyDecision::next();
    // Command+Option+V is Finder's own shortcut for moving the copied items here.
    return KeyDecision::rewrite(mac::KeyCode::v, command | option);
}

KeyDecision FinderKeys::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    // Only the keys some rule names are worth asking Accessibility about.
    const Rule* rule = explorerRule(key);
    if (!rule && !isCutPasteKey(key))
        return KeyDecision::next();
    if (KeyDecision d = cutPaste(key, context, env); d.taken())
        return d;
    if (!rule || !env.isOn(Fix::finderKeys) || !finderHasKeys(context, env))
        return KeyDecision::next();
    env.used(Fix::finderKeys, key.at);
    switch (rule->effect) {
        case Effect::addressBar:
            return context.swallow([this] { showAddressBar(); });
        case Effect::copyPath:
            // Called before the rewritten key is returned, so the listener hears of the copy
            // before Finder makes it.
            if (copyPathStarted)
                copyPathStarted();
            return KeyDecision::rewrite(rule->toCode, rule->toFlags);
        case Effect::rewrite:
            break;
    }
    if (BreakTable::isBroken(FeatureBreak::finderKeys))
        return KeyDecision::next();
    return KeyDecision::rewrite(rule->toCode, rule->toFlags);
}

void FinderKeys::showAddressBar() {
    if (!addressBar || !addressBar->showOverFinder())
        postKeystroke(mac::KeyCode::g, command | shift);
}

// Must name every key that `decide` acts on. New table rules are picked up here by themselves, but
// the cut and paste keys repeat the list in `isCutPasteKey` and have to change with it.
void FinderKeys::markKeys(KeyInterest& keys, InputEnvironment&) {
    for (const Rule& r : explorerRules) {
        keys.add(r.code, r.mods);
        if (r.otherCode != none)
            keys.add(r.otherCode, r.mods);
    }
    for (int64_t code : {mac::KeyCode::x, mac::KeyCode::c, mac::KeyCode::v})
        keys.add(code, command);
}

}  // namespace cv
