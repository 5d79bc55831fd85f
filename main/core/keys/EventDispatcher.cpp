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
    if (inputGate_ && inputGate_->isShut())
        return !inputGate_->blocks(type, event, now) && route(type, event, now);
    return route(type, event, now);
}

// Each road is a function of its own and the common cases call nothing, so an event the fixes
// leave alone costs the tap a few reads.
bool EventDispatcher::route(T type, mac::Event& event, mac::Date now) {
    switch (type) {
        case T::keyDown:
        case T::keyUp:
            return key(type, event, now);
        case T::flagsChanged:
            modifiersChanged(event, now);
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
            return drag(type, event);
        case T::scrollWheel:
            return scroll(event, now);
        default:
            return true;
    }
}

inline bool EventDispatcher::key(T type, mac::Event& event, mac::Date now) {
    const int64_t mark = event.userData();
    if (mark == ownKeystrokeMark)
        return true;
    // One call of the road, so that it is made inline.
    PendingKeyUps* pending = &ownPendingUp_;
    if (mark != selfMadeMark) {
        held_.keyChanged(event.keyCode(), type == T::keyDown);
        pending = &pendingUp_;
    }
    return keyRoad(type, event, now, *pending);
}

void EventDispatcher::modifiersChanged(const mac::Event& event, mac::Date now) {
    panels_.modifiersChanged(event.flags());
    startKey_.trackCommandTap(event.keyCode(), event.flags(), now, env_);
}

bool EventDispatcher::drag(T type, const mac::Event& event) {
    if (PointerWatcher* h = holder()) {
        h->heldDrag(event.location());
        return false;
    }
    // A button whose press was taken keeps its drags away from the applications until it is
    // released, also when another press ended the grab that took it.
    return !pendingReleases_.isPending(type == T::leftMouseDragged ? 0 : 1);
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
    if (follows.holds)
        add(holdingWatchers_);
}

PointerWatcher* EventDispatcher::holder() const {
    for (PointerWatcher* watcher : holdingWatchers_)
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
    // A release of either button ends a grab, but it is dropped only when its own press was
    // taken: a button the application saw go down must come up there too.
    if (button <= 1)
        if (PointerWatcher* h = holder())
            h->heldEnd(event.location());
    return !pendingReleases_.take(button);
}

bool EventDispatcher::scroll(mac::Event& event, mac::Date now) {
    // Command with the wheel is not a tap of Command.
    startKey_.clear();
    // Corvalen's own scrolls, and a trackpad's or a momentum scroll, pass as they are: both
    // fixes act on a mouse's wheel only.
    if (event.userData() == passedScrollMark || !MouseScroll::isMouseWheel(event))
        return true;
    if (!wheelVolume_.handle(event, now, env_))
        return false;
    mouseScroll_.adjust(event, now, env_);
    return true;
}

inline bool EventDispatcher::keyRoad(T type, mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    if (shortcuts_.recording)
        return true;
    if (type == T::keyUp)
        return keyUp(event, pending);
    if (addressBar_ && addressBar_->isShowing() && barMayTake(event, pending))
        return addressBarKey(event, now, pending);
    return keyDown(event, now, pending);
}

// A fresh press goes to the address bar while it shows; a repeat only when its press went there,
// so that a key held before the bar opened keeps going to where it went down.
bool EventDispatcher::barMayTake(const mac::Event& event, const PendingKeyUps& pending) const {
    if (event.integerValue(mac::EventField::keyboardAutorepeat) == 0)
        return true;
    const std::optional<PendingUp> earlier = pending.find(event.keyCode());
    return earlier && earlier->toAddressBar;
}

inline bool EventDispatcher::keyUp(mac::Event& event, PendingKeyUps& pending) {
    if (auto entry = pending.take(event.keyCode())) {
        if (entry->kind == PendingUp::Kind::swallow) {
            // The address bar gets the key-ups of the keys whose key-down it took, and only
            // those: a key held before the bar opened comes up where it went down.
            if (entry->toAddressBar && addressBar_ && addressBar_->isShowing())
                addressBar_->forward(event);
            return false;
        }
        remap(event, entry->code, entry->flags);
        return true;
    }
    return true;
}

bool EventDispatcher::addressBarKey(mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    if (!addressBar_->forward(event))
        return keyDown(event, now, pending);
    pending.set(event.keyCode(), PendingUp::addressBar());
    return false;
}

inline bool EventDispatcher::keyInterestIsStale() const {
    return *keysStale_ || env_.selfTestRunning() != interestSelfTest_ ||
           shortcuts_.lookupVersion() != interestShortcuts_;
}

inline bool EventDispatcher::keyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    startKey_.clear();
    if (keyInterestIsStale())
        relearnKeyInterest();
    // The steps are looked up once and the repeat flag read once; the road hands both on.
    const int64_t code = event.keyCode();
    const bool repeat = event.integerValue(mac::EventField::keyboardAutorepeat) != 0;
    const KeyInterest::Steps asked = keyInterest_.steps(code, event.flags());
    // Most typing: a fresh press no step marked goes through untouched and owns its release.
    if (!asked && !repeat) {
        pending.clear(code);
        return true;
    }
    return askSteps(event, now, asked, repeat, pending);
}

bool EventDispatcher::askSteps(mac::Event& event, mac::Date now, KeyInterest::Steps asked, bool repeat,
                               PendingKeyUps& pending) {
    KeyPress key{event.keyCode(), event.flags(), repeat, now};
    const int64_t arrivedCode = key.code;
    const uint64_t arrivedFlags = key.flags;
    KeyContext context(env_);
    // Whether a rewrite let the road go on; it stands unless a later step decides.
    bool goneOn = false;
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
            goneOn = true;
            // The later steps are asked about the key as it is now.
            asked = keyInterest_.steps(key.code, key.flags) & ~KeyInterest::Steps((2u << i) - 1);
            continue;
        }
        return finish(arrivedCode, arrivedFlags, event, decision, repeat, pending);
    }
    KeyDecision last = goneOn ? KeyDecision::rewrite(key.code, key.flags) : KeyDecision::next();
    return finish(arrivedCode, arrivedFlags, event, last, repeat, pending);
}

void EventDispatcher::relearnKeyInterest() {
    *keysStale_ = false;
    interestSelfTest_ = env_.selfTestRunning();
    interestShortcuts_ = shortcuts_.lookupVersion();
    keyInterest_.clear();
    for (size_t i = 0; i < keyRoad_.size(); ++i) {
        keyInterest_.markFor(static_cast<int>(i));
        keyRoad_[i]->markKeys(keyInterest_, env_);
    }
}

inline bool EventDispatcher::finish(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event,
                                    KeyDecision& decision, bool repeat, PendingKeyUps& pending) {
    if (repeat) [[unlikely]] {
        if (std::optional<bool> kept = keepPressOutcome(arrivedCode, arrivedFlags, event, decision, pending))
            return *kept;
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

// A repeat belongs to the press still held: when the road now decides otherwise (a modifier came
// or went, a switch changed), the repeat keeps the press's outcome, so the key the application saw
// go down is the one that comes up. A press that went through untouched keeps its repeats
// untouched too.
std::optional<bool> EventDispatcher::keepPressOutcome(int64_t arrivedCode, uint64_t arrivedFlags,
                                                      mac::Event& event, const KeyDecision& decision,
                                                      const PendingKeyUps& pending) {
    const std::optional<PendingUp> earlier = pending.find(arrivedCode);
    if (!earlier) {
        remap(event, arrivedCode, arrivedFlags);
        return true;
    }
    const bool same = decision.kind == KeyDecision::Kind::swallow
                          ? earlier->kind == PendingUp::Kind::swallow
                          : decision.kind == KeyDecision::Kind::rewrite &&
                                earlier->kind == PendingUp::Kind::replace && earlier->code == decision.code;
    if (same)
        return std::nullopt;
    if (earlier->kind == PendingUp::Kind::swallow)
        return false;
    remap(event, earlier->code, earlier->flags);
    return true;
}

void EventDispatcher::mouseWatched(T type, const mac::Event& event) {
    switch (type) {
        case T::leftMouseUp:
            for (PointerWatcher* watcher : releaseWatchers_)
                watcher->released(event.location(), env_);
            break;
        case T::leftMouseDragged:
            for (PointerWatcher* watcher : dragWatchers_)
                watcher->dragged(event.location(), env_);
            break;
        case T::mouseMoved:
            pointerMoved(event.location(), event.timestamp());
            break;
        default:
            break;
    }
}

// Apart, so that the pointer's most frequent event costs only its own loop.
void EventDispatcher::pointerMoved(mac::Point at, mac::Date now) {
    for (PointerWatcher* watcher : moveWatchers_)
        watcher->moved(at, now, env_);
}

}  // namespace cv
