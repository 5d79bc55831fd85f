#include "main/core/keys/FinderKeys.h"

#include <array>

#include "main/core/keys/PostedEvents.h"
#include "main/finder/CopyPath.h"
#include "main/finder/FinderAddressBar.h"
#include "platform/KeyCodes.h"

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

const Rule* explorerRule(const KeyPress& key) {
    for (const Rule& r : explorerRules)
        if (r.mods == key.mods() && (r.code == key.code || r.otherCode == key.code))
            return &r;
    return nullptr;
}

bool isCutPasteKey(const KeyPress& key) {
    return key.mods() == command &&
           (key.code == mac::KeyCode::x || key.code == mac::KeyCode::c || key.code == mac::KeyCode::v);
}

}  // namespace

bool FinderKeys::finderHasKeys(KeyContext& context, InputEnvironment& env) {
    return context.isFinder() && context.app() && !env.isEditingText(context.app()->pid);
}

KeyDecision FinderKeys::cutPaste(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if (!isCutPasteKey(key) || !env.isOn(Fix::finderCutPaste) || !finderHasKeys(context, env))
        return KeyDecision::next();
    if (key.code == mac::KeyCode::x) {
        finderCutPending = true;
        return KeyDecision::rewrite(mac::KeyCode::c, command);
    }
    if (key.code == mac::KeyCode::c) {
        finderCutPending = false;
        return KeyDecision::next();
    }
    if (!finderCutPending)
        return KeyDecision::next();
    finderCutPending = false;
    env.used(Fix::finderCutPaste);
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
    env.used(Fix::finderKeys);
    switch (rule->effect) {
        case Effect::addressBar:
            return KeyDecision::swallow(showFinderAddressBar);
        case Effect::copyPath:
            CopyPath::started();
            return KeyDecision::rewrite(rule->toCode, rule->toFlags);
        case Effect::rewrite:
            break;
    }
    return KeyDecision::rewrite(rule->toCode, rule->toFlags);
}

KeyDecision PanelAddressBar::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    const uint64_t mods = key.mods();
    const bool wanted = (key.code == mac::KeyCode::l && mods == control) ||
                        (key.code == mac::KeyCode::d && mods == option) ||
                        (key.code == mac::KeyCode::f4 && mods == 0);
    if (!wanted || !env.isOn(Fix::finderKeys) || !context.app() || context.isFinder())
        return KeyDecision::next();
    const int32_t pid = context.app()->pid;
    auto frame = FinderAddressBar::fileDialog(pid);
    if (!frame)
        return KeyDecision::next();
    return KeyDecision::swallow([frame = *frame, pid] { FinderAddressBar::shared().show(frame, pid); });
}

void showFinderAddressBar() {
    if (!FinderAddressBar::shared().show())
        postKeystroke(mac::KeyCode::g, command | shift);
}

}  // namespace cv
