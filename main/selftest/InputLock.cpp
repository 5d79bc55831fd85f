/*
 * Decides, event by event, whether the user's input is dropped during a run. start() records what
 * is held down, and blocks() strikes entries off that record as their releases pass, so each is
 * let through once. The lock opens by stop(), by the third Escape or by the timer, but only Escape
 * marks the run as stopped in the shared state.
 */
#include "main/selftest/InputLock.h"

#include "main/core/app/BreakTable.h"
#include "main/core/app/SelfTestState.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace {

using T = mac::EventType;

// Other flag bits, such as Caps Lock, are left out so that they cannot pass for a held modifier.
constexpr uint64_t lockModifierMask =
    mac::EventFlag::shift | mac::EventFlag::control | mac::EventFlag::option | mac::EventFlag::command;

}  // namespace

InputLock::InputLock(SelfTestState& state, const HeldInput& held,
                     std::function<void(const std::string&)> note)
    : state_(state), held_(held), note_(std::move(note)) {}

InputLock::~InputLock() {
    *alive_ = false;
    if (timer_)
        timer_->invalidate();
}

void InputLock::start(mac::Date, uint64_t heldModifiers) {
    shut_ = true;
    state_.stopped = false;
    escPresses_.clear();
    heldKeys_ = held_.keys();
    heldButtons_ = held_.buttons();
    heldModifiers_ =
        BreakTable::isBroken(FeatureBreak::inputLockHeldModifier) ? 0 : heldModifiers & lockModifierMask;
    // A timer left from an earlier start would open the new lock too soon.
    if (timer_)
        timer_->invalidate();
    // Expires together with the lock, so a late callback does not touch a destroyed object.
    std::weak_ptr<bool> alive = alive_;
    timer_ = mac::mainLoop().scheduleTimer(
        timeLimit, false,
        [this, alive](mac::Timer&) {
            if (alive.lock())
                timeLimitReached();
        },
        mac::RunLoopMode::common);
}

void InputLock::stop() {
    shut_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

void InputLock::timeLimitReached() {
    shut_ = false;
    timer_.reset();
    if (note_)
        note_("Time limit reached: your keyboard and mouse work again.");
}

bool InputLock::blocks(T type, const mac::Event& event, mac::Date now) {
    if (!shut_ || carriesOwnMark(event) || BreakTable::isBroken(FeatureBreak::inputLock))
        return false;

    // What was held when the lock started may still be let go.
    if (type == T::keyUp && event.keyCode() < heldKeys_.size() && heldKeys_.test(event.keyCode())) {
        heldKeys_.reset(event.keyCode());
        return false;
    }
    const bool buttonUp = type == T::leftMouseUp || type == T::rightMouseUp || type == T::otherMouseUp ||
                          BreakTable::isBroken(FeatureBreak::inputLockHeldButton);
    if (buttonUp && HeldInput::setButton(heldButtons_, buttonOf(type, event), false))
        return false;
    if (type == T::flagsChanged) {
        const uint64_t flags = event.flags() & lockModifierMask;
        // Passes only when modifiers went up and none came down. With Shift and Command held,
        // letting go of Command leaves Shift and passes; pressing Option then adds a new bit and
        // is dropped.
        if ((flags & ~heldModifiers_) == 0 && flags != heldModifiers_) {
            heldModifiers_ = flags;
            return false;
        }
    }

    if (type == T::keyDown && event.keyCode() == mac::KeyCode::escape &&
        event.integerValue(mac::EventField::keyboardAutorepeat) == 0) {
        // Presses at 0, 1.5 and 2.5 seconds don't stop the run, as the first is forgotten by then;
        // another at 3 seconds does.
        std::erase_if(escPresses_, [&](mac::Date at) { return now.sinceEpoch - at.sinceEpoch >= escWindow; });
        escPresses_.push_back(now);
        if (escPresses_.size() >= 3) {
            stop();
            state_.stopped = true;
            // The panel is drawn outside the tap's callback, which must answer at once.
            std::weak_ptr<bool> alive = alive_;
            mac::mainLoop().performBlock([this, alive] {
                if (alive.lock() && note_)
                    note_(stopNote);
            });
        }
    }
    // The third Escape ends up here as well, so it is still dropped although the lock is already
    // open.
    return true;
}

}  // namespace cv
