#include "main/core/keys/EventDispatcher.h"

#include <bit>

#include "main/core/keys/PostedEvents.h"
#include "main/core/shortcuts/Shortcuts.h"

namespace cv {

namespace {

using T = mac::EventType;

bool isDisabledNotice(T type) {
    return type == T::tapDisabledByTimeout || type == T::tapDisabledByUserInput;
}

}  // namespace

EventDispatcher::EventDispatcher(InputEnvironment& env, Shortcuts& shortcuts, ForceQuit& forceQuit)
    : env_(env), shortcuts_(shortcuts), windowsShortcuts_(forceQuit), configurableShortcuts_(shortcuts) {
    static_assert(std::tuple_size_v<decltype(keyRoad_)> <= sizeof(KeyInterest::Steps) * 8);
    for (KeyStep* step : keyRoad_)
        step->watchKeys(keysStale_);
}

EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::setAddressBar(AddressBar* bar) {
    addressBar_ = bar;
    finderKeys_.addressBar = bar;
    panelAddressBar_.setAddressBar(bar);
}

bool EventDispatcher::handle(T type, mac::Event& event, mac::Date now) {
    madeEntryIn_ = nullptr;
    // The system switched the tap off; the tap's callback switches it on again.
    if (isDisabledNotice(type))
        return true;
    if (inputGate_ && inputGate_->isShut() && inputGate_->blocks(type, event, now))
        return false;

    switch (type) {
        case T::keyDown:
        case T::keyUp: {
            const int64_t mark = event.userData();
            if (mark == ownKeystrokeMark)
                return true;
            if (mark != selfMadeMark)
                held_.keyChanged(event.keyCode(), type == T::keyDown);
            return keyRoad(type, event, now, mark == selfMadeMark ? ownPendingUp_ : pendingUp_);
        }
        case T::flagsChanged:
            panels_.modifiersChanged(event.flags());
            startKey_.trackCommandTap(event.keyCode(), event.flags(), now, env_);
            return true;
        case T::leftMouseDown:
        case T::rightMouseDown:
        case T::otherMouseDown:
            return buttonPress(type, event);
        case T::leftMouseUp:
        case T::rightMouseUp:
        case T::otherMouseUp:
            return buttonRelease(type, event);
        case T::leftMouseDragged:
        case T::rightMouseDragged:
            if (PointerWatcher* h = holder()) {
                h->heldDrag(event.location());
                return false;
            }
            return true;
        case T::scrollWheel:
            // Command with the wheel is not a tap of Command.
            startKey_.clear();
            return event.userData() == passedScrollMark || scroll(event, now);
        default:
            return true;
    }
}

void EventDispatcher::tapDisabled(T why) {
    if (why == T::tapDisabledByTimeout && madeEntryIn_)
        madeEntryIn_->clear(madeEntryFor_);
    madeEntryIn_ = nullptr;
}

void EventDispatcher::addPointerWatcher(PointerWatcher& watcher, bool first) {
    auto add = [&watcher, first](std::vector<PointerWatcher*>& list) {
        list.insert(first ? list.begin() : list.end(), &watcher);
    };
    add(pointerWatchers_);
    const PointerWatcher::Follows follows = watcher.follows();
    if (follows.moves)
        add(moveWatchers_);
    if (follows.drags)
        add(dragWatchers_);
    if (follows.releases)
        add(releaseWatchers_);
}

PointerWatcher* EventDispatcher::holder() const {
    for (PointerWatcher* watcher : pointerWatchers_)
        if (watcher->holdsPointer())
            return watcher;
    return nullptr;
}

bool EventDispatcher::buttonPress(T type, const mac::Event& event) {
    // A click while Command is down is not a tap of Command.
    startKey_.clear();
    const ButtonPress press{buttonOf(type, event), event.location(), event.flags()};
    if (!carriesOwnMark(event))
        held_.buttonChanged(press.button, true);
    if (press.button <= 1)
        if (PointerWatcher* h = holder())
            h->heldEnd(press.at);
    for (PointerWatcher* watcher : pointerWatchers_) {
        PressDecision decision = watcher->pressed(press, env_);
        if (decision.work)
            env_.queue(std::move(decision.work));
        if (decision.take) {
            pendingReleases_.swallowNext(press.button);
            return false;
        }
    }
    if (PressDecision decision = closeQuits_.pressed(press, env_); decision.work)
        env_.queue(std::move(decision.work));
    // This press reaches the application, so its release must too.
    pendingReleases_.clear(press.button);
    return true;
}

bool EventDispatcher::buttonRelease(T type, const mac::Event& event) {
    const int64_t button = buttonOf(type, event);
    if (!carriesOwnMark(event))
        held_.buttonChanged(button, false);
    if (button <= 1)
        if (PointerWatcher* h = holder()) {
            h->heldEnd(event.location());
            pendingReleases_.take(button);
            return false;
        }
    return !pendingReleases_.take(button);
}

bool EventDispatcher::scroll(mac::Event& event, mac::Date now) {
    // Both fixes act on a mouse's wheel only: a trackpad's or a momentum scroll passes as it is.
    if (!MouseScroll::isMouseWheel(event))
        return true;
    if (!wheelVolume_.handle(event, now, env_))
        return false;
    mouseScroll_.adjust(event, now, env_);
    return true;
}

bool EventDispatcher::keyRoad(T type, mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    const int64_t code = event.keyCode();
    if (shortcuts_.recording)
        return true;
    if (type == T::keyUp) {
        if (auto entry = pending.take(code)) {
            if (entry->kind == PendingUp::Kind::swallow)
                return false;
            remap(event, entry->code, entry->flags);
            return true;
        }
    }
    if (addressBar_ && addressBar_->isShowing() && addressBar_->forward(event)) {
        if (type == T::keyDown)
            pending.set(code, PendingUp::swallow());
        return false;
    }
    if (type == T::keyUp)
        return true;
    return keyDown(event, now, pending);
}

bool EventDispatcher::keyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    startKey_.clear();
    const int64_t arrivedCode = event.keyCode();
    const uint64_t arrivedFlags = event.flags();
    KeyPress key{arrivedCode, arrivedFlags, event.integerValue(mac::EventField::keyboardAutorepeat) != 0,
                 now};
    const KeyInterest& interest = keyInterest();
    KeyInterest::Steps asked = interest.steps(key.code, key.flags);
    // Most typing: a fresh press no step marked goes through untouched and owns its release.
    if (!asked && !key.autorepeat) {
        pending.clear(arrivedCode);
        return true;
    }
    KeyContext context(env_);
    // A rewrite that let the road go on; it stands unless a later step decides.
    KeyDecision goneOn;
    while (asked) {
        const int i = std::countr_zero(asked);
        asked &= asked - 1;
        KeyDecision decision = keyRoad_[i]->decide(key, context, env_);
        if (decision.kind == KeyDecision::Kind::next)
            continue;
        if (decision.kind == KeyDecision::Kind::rewriteAndGoOn) {
            remap(event, decision.code, decision.flags);
            key.code = decision.code;
            key.flags = decision.flags;
            goneOn = KeyDecision::rewrite(decision.code, decision.flags);
            // The later steps are asked about the key as it is now.
            asked = interest.steps(key.code, key.flags) & ~KeyInterest::Steps((2u << i) - 1);
            continue;
        }
        return finish(arrivedCode, arrivedFlags, event, decision, pending);
    }
    return finish(arrivedCode, arrivedFlags, event, goneOn, pending);
}

const KeyInterest& EventDispatcher::keyInterest() {
    const bool selfTest = env_.selfTestRunning();
    const uint64_t shortcuts = shortcuts_.lookupVersion();
    if (*keysStale_ || selfTest != interestSelfTest_ || shortcuts != interestShortcuts_) {
        *keysStale_ = false;
        interestSelfTest_ = selfTest;
        interestShortcuts_ = shortcuts;
        keyInterest_.clear();
        for (size_t i = 0; i < keyRoad_.size(); ++i) {
            keyInterest_.markFor(static_cast<int>(i));
            keyRoad_[i]->markKeys(keyInterest_, env_);
        }
    }
    return keyInterest_;
}

bool EventDispatcher::finish(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event,
                             KeyDecision& decision, PendingKeyUps& pending) {
    const bool repeat = event.integerValue(mac::EventField::keyboardAutorepeat) != 0;
    // A repeat belongs to the press still held: when the road now decides otherwise (a modifier
    // came or went, a switch changed), the repeat keeps the press's outcome, so the key the
    // application saw go down is the one that comes up. A press that went through untouched keeps
    // its repeats untouched too.
    if (repeat) {
        const std::optional<PendingUp> earlier = pending.find(arrivedCode);
        if (!earlier) {
            remap(event, arrivedCode, arrivedFlags);
            return true;
        }
        const bool same = decision.kind == KeyDecision::Kind::swallow
                              ? earlier->kind == PendingUp::Kind::swallow
                              : decision.kind == KeyDecision::Kind::rewrite &&
                                    earlier->kind == PendingUp::Kind::replace &&
                                    earlier->code == decision.code;
        if (!same) {
            if (earlier->kind == PendingUp::Kind::swallow)
                return false;
            remap(event, earlier->code, earlier->flags);
            return true;
        }
    }
    switch (decision.kind) {
        case KeyDecision::Kind::swallow:
            pending.set(arrivedCode, PendingUp::swallow());
            if (!repeat) {
                madeEntryIn_ = &pending;
                madeEntryFor_ = arrivedCode;
            }
            if (decision.work)
                env_.queue(std::move(decision.work));
            return false;
        case KeyDecision::Kind::rewrite:
            pending.set(arrivedCode, PendingUp::replace(decision.code, decision.flags));
            if (!repeat) {
                madeEntryIn_ = &pending;
                madeEntryFor_ = arrivedCode;
            }
            remap(event, decision.code, decision.flags);
            return true;
        case KeyDecision::Kind::next:
        case KeyDecision::Kind::rewriteAndGoOn:
            break;
    }
    // A fresh press that goes through untouched owns its release: an entry left from a release
    // the tap never saw (while it was disabled) must not rewrite or eat it.
    if (!repeat)
        pending.clear(arrivedCode);
    return true;
}

void EventDispatcher::mouseWatched(T type, const mac::Event& event) {
    const mac::Point at = event.location();
    switch (type) {
        case T::leftMouseUp:
            for (PointerWatcher* watcher : releaseWatchers_)
                watcher->released(at, env_);
            break;
        case T::leftMouseDragged:
            for (PointerWatcher* watcher : dragWatchers_)
                watcher->dragged(at, env_);
            break;
        case T::mouseMoved:
            for (PointerWatcher* watcher : moveWatchers_)
                watcher->moved(at, event.timestamp(), env_);
            break;
        default:
            break;
    }
}

}  // namespace cv
