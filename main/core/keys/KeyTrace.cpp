/*
 * Appends one line of text per key during a self-test and passes the key on, dropping the oldest
 * lines beyond the limit.
 */
#include "main/core/keys/KeyTrace.h"

namespace cv {

KeyDecision KeyTrace::decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) {
    // Key codes outside the interest table reach every step even unmarked, so the test in
    // `markKeys` alone is not enough.
    if (!env.selfTestRunning())
        return KeyDecision::next();
    std::string line = "key " + std::to_string(key.code) + " mods " + std::to_string(key.mods()) + " focus ";
    const auto& app = context.app();
    line += app && !app->bundle.empty() ? app->bundle : "?";
    line += " editing ";
    line += app && env.isEditingText(app->pid) ? "true" : "false";
    lines_.push_back(std::move(line));
    while (lines_.size() > limit)
        lines_.pop_front();
    return KeyDecision::next();
}

void KeyTrace::markKeys(KeyInterest& keys, InputEnvironment& env) {
    if (env.selfTestRunning())
        keys.addEveryKey();
}

}  // namespace cv
