#include "main/core/keys/CtrlAsCommand.h"

#include <array>

#include "main/core/app/BreakTable.h"
#include "main/core/keys/FinderKeys.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace K = mac::KeyCode;

namespace {

// The keys Control turns into Command (or into Option, for deleting and moving by words), as a
// table by key code: the tap looks one up per key.
constexpr std::array<bool, 128> ctrlConvertibleKeys = [] {
    std::array<bool, 128> table{};
    for (int64_t code : CtrlAsCommand::ctrlToCommand)
        table[size_t(code)] = true;
    for (int64_t code : {K::y, K::backspace, K::forwardDelete, K::left, K::right})
        table[size_t(code)] = true;
    return table;
}();

}  // namespace

// Inline: the tap makes this key on every Control shortcut it turns.
inline KeyDecision CtrlAsCommand::rewritten(const KeyPress& key) {
    if (BreakTable::isBroken(FeatureBreak::ctrlAsCommand))
        return KeyDecision::next();
    if (key.code == K::y)
        return KeyDecision::rewrite(K::z, Flag::command | Flag::shift);
    if (key.code == K::backspace || key.code == K::forwardDelete)
        return KeyDecision::rewrite(key.code, Flag::option);
    if (key.code == K::left || key.code == K::right)
        return KeyDecision::rewrite(key.code, key.shiftPart() | arrowFlags | Flag::option);
    return KeyDecision::rewrite(key.code, key.shiftPart() | Flag::command);
}

KeyDecision CtrlAsCommand::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if ((key.mods() & ~Flag::shift) != Flag::control)
        return KeyDecision::next();
    const bool known = key.code >= 0 && key.code < int64_t(ctrlConvertibleKeys.size()) &&
                       ctrlConvertibleKeys[size_t(key.code)];
    if (!known || !env.isOn(Fix::ctrlAsCommand))
        return KeyDecision::next();
    if (context.answer(KeyApp::Question::ctrlExcluded,
                       [](std::string_view bundle) { return isListed(ctrlExcluded, bundle); }))
        return KeyDecision::next();
    // Finder's copy-path key keeps Control+Shift+C.
    if (key.code == K::c && key.mods() == (Flag::control | Flag::shift) && context.isFinder() &&
        env.isOn(Fix::finderKeys))
        return KeyDecision::next();

    env.used(Fix::ctrlAsCommand, key.at);
    KeyDecision decision = rewritten(key);
    // Finder's cut and paste of files acts in Finder alone, whose answer the application keeps:
    // anywhere else the key made is the decision, without asking the gate.
    if (!context.isFinder())
        return decision;
    KeyPress asCommand{decision.code, decision.flags, key.autorepeat};
    if (KeyDecision files = finderKeys_.cutPaste(asCommand, context, env); files.taken())
        return files;
    return decision;
}

void CtrlAsCommand::markKeys(KeyInterest& keys, InputEnvironment&) {
    for (int64_t code : ctrlToCommand)
        for (uint64_t mods : {Flag::control, Flag::control | Flag::shift})
            keys.add(code, mods);
    for (int64_t code : {K::y, K::backspace, K::forwardDelete, K::left, K::right})
        for (uint64_t mods : {Flag::control, Flag::control | Flag::shift})
            keys.add(code, mods);
}

}  // namespace cv
