/*
 * Records one action's new shortcut as a small state machine: a click starts or stops it, and
 * keyDown() ends it by cancelling, removing or storing. The title is read from the stored shortcut
 * each time, so it needs no update of its own after a change. start() and stop() change the
 * recorder's own state and the shared recording flag together.
 */
#include "main/core/shortcuts/ShortcutRecorder.h"

#include "main/core/keys/EventFlags.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/KeyCodes.h"

namespace cv {

// The recording flag lives in Shortcuts, not here, so a recorder destroyed halfway has to clear
// it.
ShortcutRecorder::~ShortcutRecorder() {
    if (isRecording_)
        stop();
}

std::string ShortcutRecorder::title() const {
    if (isRecording_)
        return "Type shortcut…";
    auto current = Shortcuts::current(action_);
    return current ? current->display() : "None";
}

std::string ShortcutRecorder::toolTip() const {
    return isRecording_ ? "Press the new keys. Esc cancels; Backspace or Delete removes the shortcut."
                        : "Click, then press new keys to change it";
}

std::string ShortcutRecorder::accessibilityLabel() const {
    return "Shortcut for " + std::string(action_.title());
}

void ShortcutRecorder::clicked() {
    if (isRecording_)
        stop();
    else
        start();
}

void ShortcutRecorder::removedFromWindow() {
    if (isRecording_)
        stop();
}

void ShortcutRecorder::start() {
    isRecording_ = true;
    shortcuts_.recording = true;
}

void ShortcutRecorder::stop() {
    shortcuts_.recording = false;
    isRecording_ = false;
}

bool ShortcutRecorder::keyDown(int64_t code, uint64_t flags) {
    if (!isRecording_)
        return false;
    const uint64_t mods = flags & modifierMask;
    // Esc, Backspace and Delete are special only without modifiers, and are tested before the
    // modifier rule below, which would refuse them with a beep. Control-Esc falls through and can
    // be recorded.
    if (mods == 0 && code == mac::KeyCode::escape) {
        stop();
        return true;
    }
    if (mods == 0 && (code == mac::KeyCode::backspace || code == mac::KeyCode::forwardDelete)) {
        stop();
        shortcuts_.set(action_, std::nullopt);
        if (changed)
            changed();
        return true;
    }
    // F5 alone passes, while A or Shift-A beeps. Recording goes on after the beep.
    if ((mods == 0 || mods == Flag::shift) && !Shortcut::isFunctionKey(code)) {
        if (beep)
            beep();
        return true;
    }
    // Stopped before any question, so keys pressed in the alert are not taken as a shortcut. A
    // cancelled question leaves the stored shortcuts as they were.
    stop();
    const Shortcut shortcut(code, mods);
    auto ask = [this](const RecorderAlert& alert) { return confirm ? confirm(alert) : true; };
    // The action itself is left out, so pressing its present shortcut again is no clash. When
    // another action owns the keys, the Mac's list is not consulted, so at most one question is
    // asked.
    if (auto owner = Shortcuts::owner(shortcut, action_)) {
        const std::string ownerTitle(owner->title());
        const std::string title(action_.title());
        if (!ask({shortcut.display() + " is already used for “" + ownerTitle + "”",
                  "Use it for “" + title + "” instead? “" + ownerTitle +
                      "” will have no shortcut until you give it one.",
                  "Use It Here"}))
            return true;
        // The old owner gives up the keys first, so that two actions don't hold the same shortcut.
        shortcuts_.set(*owner, std::nullopt);
    } else if (auto it = Shortcuts::macOSShortcuts().find(shortcut);
               it != Shortcuts::macOSShortcuts().end()) {
        const std::string name(it->second);
        if (!ask({shortcut.display() + " is a Mac shortcut for " + name,
                  "If you use it here, Corvalen takes it over and " + name + " won't work with these keys.",
                  "Use It Anyway"}))
            return true;
    }
    shortcuts_.set(action_, shortcut);
    if (changed)
        changed();
    return true;
}

}  // namespace cv
