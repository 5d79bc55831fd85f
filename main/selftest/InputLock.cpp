#include "main/selftest/InputLock.h"

#include "main/core/app/SelfTestState.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace {

using T = mac::EventType;

constexpr uint64_t modifierMask =
    mac::EventFlag::shift | mac::EventFlag::control | mac::EventFlag::option | mac::EventFlag::command;

bool isOwn(const mac::Event& event) {
    const int64_t mark = event.integerValue(mac::EventField::sourceUserData);
    return mark == selfMadeMark || mark == ownKeystrokeMark || mark == passedScrollMark;
}

// The button of a press or release: 0 left, 1 right, the event's own number for the others.
int64_t buttonOf(T type, const mac::Event& event) {
    if (type == T::leftMouseDown || type == T::leftMouseUp)
        return 0;
    if (type == T::rightMouseDown || type == T::rightMouseUp)
        return 1;
    return event.integerValue(mac::EventField::mouseButtonNumber);
}

}  // namespace

InputLock::InputLock(SelfTestState& state, std::function<void(const std::string&)> note)
    : state_(state), note_(std::move(note)) {}

InputLock::~InputLock() {
    *alive_ = false;
    if (timer_)
        timer_->invalidate();
}

void InputLock::start(mac::Date, uint64_t heldModifiers) {
    on_ = true;
    state_.stopped = false;
    escPresses_.clear();
    heldKeys_ = keysDown_;
    heldButtons_ = buttonsDown_;
    heldModifiers_ = heldModifiers & modifierMask;
    if (timer_)
        timer_->invalidate();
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
    on_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

void InputLock::timeLimitReached() {
    on_ = false;
    timer_.reset();
    if (note_)
        note_("Time limit reached: your keyboard and mouse work again.");
}

void InputLock::follow(T type, const mac::Event& event) {
    switch (type) {
        case T::keyDown:
            keysDown_.insert(event.keyCode());
            break;
        case T::keyUp:
            keysDown_.erase(event.keyCode());
            break;
        case T::leftMouseDown:
        case T::rightMouseDown:
        case T::otherMouseDown:
            buttonsDown_.insert(buttonOf(type, event));
            break;
        case T::leftMouseUp:
        case T::rightMouseUp:
        case T::otherMouseUp:
            buttonsDown_.erase(buttonOf(type, event));
            break;
        default:
            break;
    }
}

bool InputLock::blocks(T type, const mac::Event& event, mac::Date now) {
    if (!isOwn(event))
        follow(type, event);
    if (!on_ || isOwn(event))
        return false;

    // What was held when the lock started may still be let go.
    if (type == T::keyUp && heldKeys_.erase(event.keyCode()))
        return false;
    if ((type == T::leftMouseUp || type == T::rightMouseUp || type == T::otherMouseUp) &&
        heldButtons_.erase(buttonOf(type, event)))
        return false;
    if (type == T::flagsChanged) {
        const uint64_t flags = event.flags() & modifierMask;
        if ((flags & ~heldModifiers_) == 0 && flags != heldModifiers_) {
            heldModifiers_ = flags;
            return false;
        }
    }

    if (type == T::keyDown && event.keyCode() == mac::KeyCode::escape &&
        event.integerValue(mac::EventField::keyboardAutorepeat) == 0) {
        std::erase_if(escPresses_, [&](mac::Date at) { return now.sinceEpoch - at.sinceEpoch >= escWindow; });
        escPresses_.push_back(now);
        if (escPresses_.size() >= 3) {
            stop();
            state_.stopped = true;
            // The panel is drawn outside the tap's callback, which must answer at once.
            std::weak_ptr<bool> alive = alive_;
            mac::mainLoop().performBlock([this, alive] {
                if (alive.lock() && note_)
                    note_("Stopping: you pressed Esc three times. Your keyboard and mouse work again.");
            });
        }
    }
    return true;
}

}  // namespace cv
