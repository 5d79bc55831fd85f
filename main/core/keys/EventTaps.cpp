#include "main/core/keys/EventTaps.h"

#include "main/core/keys/EventDispatcher.h"
#include "platform/Accessibility.h"
#include "platform/RunLoop.h"

namespace cv {

mac::EventMask EventTaps::activeTapMask() {
    using T = mac::EventType;
    mac::EventMask mask = 0;
    for (T t : {T::keyDown, T::keyUp, T::flagsChanged, T::leftMouseDown, T::leftMouseUp, T::rightMouseDown,
                T::rightMouseUp, T::otherMouseDown, T::otherMouseUp, T::leftMouseDragged,
                T::rightMouseDragged, T::scrollWheel})
        mask |= mac::eventMaskBit(t);
    return mask;
}

mac::EventMask EventTaps::listenTapMask() {
    using T = mac::EventType;
    return mac::eventMaskBit(T::mouseMoved) | mac::eventMaskBit(T::leftMouseDragged) |
           mac::eventMaskBit(T::leftMouseUp);
}

namespace {

bool disabledNotice(mac::EventType type) {
    return type == mac::EventType::tapDisabledByTimeout || type == mac::EventType::tapDisabledByUserInput;
}

// When the event happened; an event made without a stamp counts as happening now.
mac::Date timeOf(const mac::Event& event) {
    const mac::Date stamp = event.timestamp();
    return stamp.sinceEpoch > 0 ? stamp : mac::mainLoop().now();
}

}  // namespace

bool EventTaps::start() {
    if (active_)
        return true;
    if (!mac::Accessibility::isProcessTrusted())
        return false;
    // The active tap's callback: the dispatcher decides at once; a tap the system switched off
    // is switched on again.
    auto active = mac::EventTap::create(
        mac::TapPlacement::headInsert, mac::TapKind::filter, activeTapMask(),
        [this](mac::EventType type, const mac::Event& event) -> std::optional<mac::Event> {
            // The event is copied once, into the answer, and rewritten there; one return lets the
            // answer be built in place. The fixes time the event by its own stamp (when it
            // happened), which also spares a clock read per event.
            std::optional<mac::Event> answer(event);
            if (disabledNotice(type)) {
                dispatcher_.tapDisabled(type);
                if (active_)
                    active_->setEnabled(true);
            } else if (!dispatcher_.handle(type, *answer, timeOf(event))) {
                answer.reset();
            }
            return answer;
        });
    if (!active)
        return false;
    active_ = std::move(active);
    listen_ = mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly, listenTapMask(),
                                    [this](mac::EventType type, const mac::Event& event) {
                                        if (disabledNotice(type)) {
                                            if (listen_)
                                                listen_->setEnabled(true);
                                            return event;
                                        }
                                        dispatcher_.mouseWatched(type, event);
                                        return event;
                                    });
    return true;
}

void EventTaps::stop() {
    active_.reset();
    listen_.reset();
}

}  // namespace cv
