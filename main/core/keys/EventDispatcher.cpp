#include "main/core/keys/EventDispatcher.h"

#include <bit>
#include <utility>

#include "main/core/app/BreakTable.h"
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

// Each road is a function of its own and the common cases call nothing, so an event the fixes
// leave alone costs the tap a few reads.
[[gnu::always_inline]] inline bool EventDispatcher::route(T type, mac::Event& event, mac::Date now) {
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
            // The notices that the system switched the tap off among them: the tap's callback
            // switches it on again.
            return true;
    }
}

bool EventDispatcher::handle(T type, mac::Event& event, mac::Date now) {
    madeEntryIn_ = nullptr;
    if (inputGate_ && inputGate_->isShut()) [[unlikely]]
        return gated(type, event, now);
    // Keys first: they are most of the stream and take the longest road.
    if (type == T::keyDown || type == T::keyUp)
        return key(type, event, now);
    return route(type, event, now);
}

bool EventDispatcher::gated(T type, mac::Event& event, mac::Date now) {
    if (isDisabledNotice(type))
        return true;
    return !inputGate_->blocks(type, event, now) && route(type, event, now);
}

bool EventDispatcher::key(T type, mac::Event& event, mac::Date now) {
    // The user's keys carry no mark; posted ones go apart.
    if (event.userData() != 0) [[unlikely]]
        return postedKey(type, event, now);
    held_.keyChanged(event.keyCode(), type == T::keyDown);
    return keyRoad(type, event, now, pendingUp_);
}

bool EventDispatcher::postedKey(T type, mac::Event& event, mac::Date now) {
    const int64_t mark = event.userData();
    if (mark == ownKeystrokeMark)
        return true;
    if (mark == selfMadeMark)
        return keyRoad(type, event, now, ownPendingUp_);
    // Another program's mark: a key as the user's.
    held_.keyChanged(event.keyCode(), type == T::keyDown);
    return keyRoad(type, event, now, pendingUp_);
}

inline bool EventDispatcher::keyRoad(T type, mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    if (shortcuts_.recording)
        return true;
    if (type == T::keyUp)
        return keyUp(event, pending);
    if (addressBar_ && addressBar_->isShowing()) [[unlikely]]
        return addressBarKey(event, now, pending);
    return keyDown(event, now, pending);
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
    if (!BreakTable::isBroken(FeatureBreak::wheelRoad))
        mouseScroll_.adjust(event, now, env_);
    return true;
}

// A fresh press goes to the address bar while it shows; a repeat only when its press went there,
// so that a key held before the bar opened keeps going to where it went down.
bool EventDispatcher::barMayTake(const mac::Event& event, const PendingKeyUps& pending) const {
    if (event.integerValue(mac::EventField::keyboardAutorepeat) == 0)
        return true;
    const std::optional<PendingUp> earlier = pending.find(event.keyCode());
    return earlier && earlier->toAddressBar;
}

bool EventDispatcher::keyUp(mac::Event& event, PendingKeyUps& pending) {
    if (!PendingKeyUps::isDirect(event.keyCode())) [[unlikely]]
        return farKeyUp(event, pending);
    return release(event, pending.take(event.keyCode()));
}

// Apart, so that the common key-up calls nothing.
bool EventDispatcher::farKeyUp(mac::Event& event, PendingKeyUps& pending) {
    return release(event, pending.take(event.keyCode()));
}

inline bool EventDispatcher::release(mac::Event& event, const std::optional<PendingUp>& entry) {
    if (!entry)
        return true;
    if (entry->kind == PendingUp::Kind::replace) {
        remap(event, entry->code, entry->flags);
        return true;
    }
    return entry->toAddressBar ? dropKeyUpToAddressBar(event) : false;
}

// The address bar gets the key-ups of the keys whose key-down it took, and only those: a key
// held before the bar opened comes up where it went down.
bool EventDispatcher::dropKeyUpToAddressBar(const mac::Event& event) {
    if (addressBar_ && addressBar_->isShowing())
        addressBar_->forward(event);
    return false;
}

bool EventDispatcher::addressBarKey(mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    if (!barMayTake(event, pending) || !addressBar_->forward(event))
        return keyDown(event, now, pending);
    if (!BreakTable::isBroken(FeatureBreak::addressBarKeyUp))
        pending.set(event.keyCode(), PendingUp::addressBar());
    return false;
}

inline bool EventDispatcher::keyInterestIsStale() const {
    return *keysStale_ || env_.selfTestRunning() != interestSelfTest_ ||
           shortcuts_.lookupVersion() != interestShortcuts_;
}

bool EventDispatcher::keyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    if (keyInterestIsStale()) [[unlikely]]
        return relearnedKeyDown(event, now, pending);
    return markedKeyDown(event, now, pending);
}

// Apart, so that the common key-down calls nothing before the steps.
bool EventDispatcher::relearnedKeyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    relearnKeyInterest();
    return markedKeyDown(event, now, pending);
}

inline bool EventDispatcher::markedKeyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending) {
    startKey_.clear();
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
    if (!asked)
        return finish(event.keyCode(), event.flags(), event, KeyDecision::next(), repeat, pending);
    KeyPress& key = keyInHand_;
    key = {event.keyCode(), event.flags(), repeat, now};
    context_.forgetApplication();
    // Most marked keys are taken or left by the first step asked, which ends the road at once.
    // What the road needs after it is read back from the key in hand, so that little is kept
    // across the step's call.
    const KeyDecision decision = keyRoad_[std::countr_zero(asked)]->decide(key, context_, env_);
    if (decision.taken())
        return finish(key.code, key.flags, event, decision, key.autorepeat, pending);
    return askLaterSteps(event, decision, pending);
}

bool EventDispatcher::askLaterSteps(mac::Event& event, KeyDecision decision, PendingKeyUps& pending) {
    KeyPress& key = keyInHand_;
    const int64_t arrivedCode = key.code;
    const uint64_t arrivedFlags = key.flags;
    // The steps that marked the key as it arrived, after the first, which has decided.
    KeyInterest::Steps asked = keyInterest_.steps(key.code, key.flags);
    int step = std::countr_zero(asked);
    asked &= asked - 1;
    // Whether a rewrite let the road go on; it stands unless a later step decides.
    bool goneOn = false;
    while (true) {
        if (decision.kind == KeyDecision::Kind::rewriteAndGoOn) {
            remap(event, decision.code, decision.flags);
            key.code = decision.code;
            key.flags = decision.flags;
            goneOn = true;
            // The later steps are asked about the key as it is now.
            asked = keyInterest_.steps(key.code, key.flags) & ~KeyInterest::Steps((2u << step) - 1);
        } else if (decision.taken()) {
            return finish(arrivedCode, arrivedFlags, event, decision, key.autorepeat, pending);
        }
        if (!asked)
            break;
        step = std::countr_zero(asked);
        asked &= asked - 1;
        decision = keyRoad_[step]->decide(key, context_, env_);
    }
    return finish(arrivedCode, arrivedFlags, event,
                  goneOn ? KeyDecision::rewrite(key.code, key.flags) : KeyDecision::next(), key.autorepeat,
                  pending);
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
                                    KeyDecision decision, bool repeat, PendingKeyUps& pending) {
    // A fresh press of a keyboard's key that is rewritten or passes, as most are, is settled here
    // without a call: nothing in it queues work or reaches the table beyond the keyboard's codes.
    if (!repeat && decision.kind != KeyDecision::Kind::swallow && PendingKeyUps::isDirect(arrivedCode))
        [[likely]]
        return settle(arrivedCode, event, decision, false, pending);
    return finishAny(arrivedCode, arrivedFlags, event, decision, repeat, pending);
}

bool EventDispatcher::finishAny(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event,
                                KeyDecision decision, bool repeat, PendingKeyUps& pending) {
    if (repeat) [[unlikely]] {
        if (std::optional<bool> kept =
                keepPressOutcome(arrivedCode, arrivedFlags, event, decision, pending)) {
            // The press's outcome stands: the work of this decision is not done.
            stepWork_ = nullptr;
            return *kept;
        }
    }
    return settle(arrivedCode, event, decision, repeat, pending);
}

inline bool EventDispatcher::settle(int64_t arrivedCode, mac::Event& event, KeyDecision decision, bool repeat,
                                    PendingKeyUps& pending) {
    switch (decision.kind) {
        case KeyDecision::Kind::swallow:
            if (!BreakTable::isBroken(FeatureBreak::swallowedKeyUp))
                pending.set(arrivedCode, PendingUp::swallow());
            if (!repeat) {
                madeEntryIn_ = &pending;
                madeEntryFor_ = arrivedCode;
            }
            if (stepWork_)
                env_.queue(std::exchange(stepWork_, nullptr));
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
                                                      mac::Event& event, KeyDecision decision,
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
