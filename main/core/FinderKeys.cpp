/*
 * Decides what Explorer-style keys do in the Finder and in file dialogs. FinderKeys::decide looks
 * a press up in a rule table, lets cutPaste answer first, and returns a rewritten key, a swallowed
 * key with an action to run, or next() to leave the press alone. PanelAddressBar covers the
 * address-bar keys in other applications. The one state kept between presses is finderCutPending.
 */
#include "main/core/FinderKeys.h"

#include <array>

#include "main/core/Key.h"
#include "main/core/PostedEvents.h"
#include "main/finder/CopyPath.h"
#include "main/finder/FinderAddressBar.h"

namespace cv {

namespace {

using namespace Flag;

enum class Effect : uint8_t { rewrite, addressBar, copyPath };

// One Finder key: the modifiers held, one or two keys, and what it becomes.
struct Rule {
    uint64_t mods;
    int64_t code;
    int64_t otherCode;
    Effect effect;
    // Unused by addressBar rules; their 0 is a filler, not the A key.
    int64_t toCode;
    uint64_t toFlags;
};

// No key has code -1, whereas 0 is the A key, so an absent second key can never match.
constexpr int64_t none = -1;
constexpr uint64_t arrowCommand = command | arrowFlags;

// Tried top to bottom; the first match decides. All count a use of the Finder keys.
constexpr std::array<Rule, 15> explorerRules = {{
    {option, Key::left, none, Effect::rewrite, Key::leftBracket, command},
    {option, Key::right, none, Effect::rewrite, Key::rightBracket, command},
    {option, Key::up, none, Effect::rewrite, Key::up, arrowCommand},
    {option, Key::d, none, Effect::addressBar, 0, 0},
    {option, Key::returnKey, Key::enter, Effect::rewrite, Key::i, command | option},
    {control | shift, Key::c, none, Effect::copyPath, Key::c, command | option},
    {command, Key::i, none, Effect::rewrite, Key::i, command | option},
    {control | shift, Key::n, none, Effect::rewrite, Key::n, command | shift},
    {control, Key::l, none, Effect::addressBar, 0, 0},
    {shift, Key::forwardDelete, none, Effect::rewrite, Key::backspace, command | option},
    {0, Key::returnKey, Key::enter, Effect::rewrite, Key::down, arrowCommand},
    {0, Key::backspace, none, Effect::rewrite, Key::leftBracket, command},
    {0, Key::forwardDelete, none, Effect::rewrite, Key::backspace, command},
    {0, Key::f4, none, Effect::addressBar, 0, 0},
    {0, Key::f2, none, Effect::rewrite, Key::returnKey, 0},
}};

// Modifiers must be equal, not just included: Option-Shift is 0xA0000 and matches no rule, though
// Option alone, 0x80000, matches several.
const Rule* explorerRule(const KeyPress& key) {
    for (const Rule& r : explorerRules)
        if (r.mods == key.mods() && (r.code == key.code || r.otherCode == key.code))
            return &r;
    return nullptr;
}

bool isCutPasteKey(const KeyPress& key) {
    return key.mods() == command && (key.code == Key::x || key.code == Key::c || key.code == Key::v);
}

}  // namespace

// The text check comes last, so it is made only when the Finder is in front; while a name is being
// edited, keys keep their usual meaning.
bool FinderKeys::finderHasKeys(KeyContext& context, InputEnvironment& env) {
    return context.isFinder() && context.app() && !env.isEditingText(context.app()->pid);
}

// The Finder has no cut for files, so Command-X is sent as Command-C and remembered. The next
// Command-V then becomes Command-Option-V, which moves the copied files.
KeyDecision FinderKeys::cutPaste(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if (!isCutPasteKey(key) || !env.isOn(Fix::finderCutPaste) || !finderHasKeys(context, env))
        return KeyDecision::next();
    if (key.code == Key::x) {
        finderCutPending = true;
        return KeyDecision::rewrite(Key::c, command);
    }
    // A fresh copy replaces the cut, so the next paste must copy and not move.
    if (key.code == Key::c) {
        finderCutPending = false;
        return KeyDecision::next();
    }
    if (!finderCutPending)
        return KeyDecision::next();
    // Cleared so that a second paste is an ordinary one; the use is counted here, not at the cut.
    finderCutPending = false;
    env.used(Fix::finderCutPaste);
    return KeyDecision::rewrite(Key::v, command | option);
}

KeyDecision FinderKeys::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    // Only the keys some rule names are worth asking Accessibility about.
    const Rule* rule = explorerRule(key);
    if (!rule && !isCutPasteKey(key))
        return KeyDecision::next();
    if (KeyDecision d = cutPaste(key, context, env); d.taken())
        return d;
    // Cut and paste has its own switch, so it was tried before this one is tested.
    if (!rule || !env.isOn(Fix::finderKeys) || !finderHasKeys(context, env))
        return KeyDecision::next();
    env.used(Fix::finderKeys);
    switch (rule->effect) {
        case Effect::addressBar:
            return KeyDecision::swallow(showFinderAddressBar);
        case Effect::copyPath:
            // Called before the rewritten Command-Option-C, the Finder's own copy-as-pathname key,
            // is returned.
            CopyPath::started();
            return KeyDecision::rewrite(rule->toCode, rule->toFlags);
        case Effect::rewrite:
            break;
    }
    return KeyDecision::rewrite(rule->toCode, rule->toFlags);
}

KeyDecision PanelAddressBar::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    const uint64_t mods = key.mods();
    const bool wanted = (key.code == Key::l && mods == control) || (key.code == Key::d && mods == option) ||
                        (key.code == Key::f4 && mods == 0);
    if (!wanted || !env.isOn(Fix::finderKeys) || !context.app() || context.isFinder())
        return KeyDecision::next();
    const int32_t pid = context.app()->pid;
    // Looked up only after the cheaper tests pass; with no file dialog, the application receives
    // the key itself.
    auto frame = FinderAddressBar::fileDialog(pid);
    if (!frame)
        return KeyDecision::next();
    return KeyDecision::swallow([frame = *frame, pid] { FinderAddressBar::shared().show(frame, pid); });
}

// If the bar cannot be shown, Shift-Command-G opens the Finder's own Go to Folder instead.
void showFinderAddressBar() {
    if (!FinderAddressBar::shared().show())
        postKeystroke(Key::g, command | shift);
}

}  // namespace cv
