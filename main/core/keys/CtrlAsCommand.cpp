#include "main/core/keys/CtrlAsCommand.h"

#include <array>

#include "main/core/app/BreakTable.h"
#include "main/core/keys/FinderKeys.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace K = mac::KeyCode;

namespace {

// What Control with a key becomes: the key made and its modifiers, and whether the Shift held
// joins them. A key Control does not turn has no modifiers here.
struct CtrlRemap {
    int64_t code = 0;
    uint64_t flags = 0;
    uint64_t keptShift = 0;
};

// The keys Control turns into Command (or into Option, for deleting and moving by words), as a
// table by key code: the tap looks one up per key and reads its rewrite from it.
constexpr std::array<CtrlRemap, 128> ctrlRemaps = [] {
    std::array<CtrlRemap, 128> table{};
    for (int64_t code : CtrlAsCommand::ctrlToCommand)
        table[size_t(code)] = {code, Flag::command, Flag::shift};
    // Redo, with or without Shift.
    table[size_t(K::y)] = {K::z, Flag::command | Flag::shift, 0};
    for (int64_t code : {K::backspace, K::forwardDelete})
        table[size_t(code)] = {code, Flag::option, 0};
    for (int64_t code : {K::left, K::right})
        table[size_t(code)] = {code, arrowFlags | Flag::option, Flag::shift};
    return table;
}();

}  // namespace

KeyDecision CtrlAsCommand::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    if ((key.mods() & ~Flag::shift) != Flag::control || key.code < 0 ||
        key.code >= int64_t(ctrlRemaps.size()))
        return KeyDecision::next();
    const CtrlRemap& made = ctrlRemaps[size_t(key.code)];
    if (!made.flags)
        return KeyDecision::next();
    // Most keys are decided from memory alone, without a call: the fix on, an application whose
    // answers are kept and that is neither excluded nor Finder, and the use counted in place.
    const int64_t code = made.code;
    const uint64_t flags = made.flags | (key.flags & made.keptShift);
    using Q = KeyApp::Question;
    const bool onHeld =
        env.isOnHeld(Fix::ctrlAsCommand) == true || BreakTable::isBroken(FeatureBreak::ctrlAsCommandOff);
    if (onHeld && context.known(Q::ctrlExcluded) == false && context.known(Q::isFinder) == false &&
        !BreakTable::isBroken(FeatureBreak::ctrlAsCommand) && env.usedQuickly(Fix::ctrlAsCommand, key.at))
        return KeyDecision::rewrite(code, flags);
    return decideAsking(key, code, flags, context, env);
}

KeyDecision CtrlAsCommand::decideAsking(const KeyPress& key, int64_t code, uint64_t flags,
                                        KeyContext& context, InputEnvironment& env) {
    if (!env.isOn(Fix::ctrlAsCommand))
        return KeyDecision::next();
    if (context.answer(KeyApp::Question::ctrlExcluded,
                       [](std::string_view bundle) { return isListed(ctrlExcluded, bundle); }))
        return KeyDecision::next();
    // Finder's answer is kept with the application: anywhere else the key made is the decision.
    if (context.isFinder())
        return inFinder(key, KeyPress{code, flags, key.autorepeat}, context, env);
    env.used(Fix::ctrlAsCommand, key.at);
    if (BreakTable::isBroken(FeatureBreak::ctrlAsCommand))
        return KeyDecision::next();
    return KeyDecision::rewrite(code, flags);
}

KeyDecision CtrlAsCommand::inFinder(const KeyPress& key, const KeyPress& made, KeyContext& context,
                                    InputEnvironment& env) {
    // Finder's copy-path key keeps Control+Shift+C.
    if (key.code == K::c && key.mods() == (Flag::control | Flag::shift) && env.isOn(Fix::finderKeys))
        return KeyDecision::next();
    env.used(Fix::ctrlAsCommand, key.at);
    if (BreakTable::isBroken(FeatureBreak::ctrlAsCommand))
        return KeyDecision::next();
    // Finder's cut and paste of files takes the Command key made, so Control+X then Control+V
    // moves files too.
    if (KeyDecision files = finderKeys_.cutPaste(made, context, env); files.taken())
        return files;
    return KeyDecision::rewrite(made.code, made.flags);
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
