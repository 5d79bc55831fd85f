#include "main/core/keys/EventTaps.h"

#include "main/core/keys/EventDispatcher.h"
#include "platform/RunLoop.h"

#include "platform/Accessibility.h"

namespace cv {

std::shared_ptr<mac::EventTap> eventTap;
std::shared_ptr<mac::EventTap> mouseTap;

mac::EventMask activeTapMask() {
    using T = mac::EventType;
    mac::EventMask mask = 0;
    for (T t : {T::keyDown, T::keyUp, T::flagsChanged, T::leftMouseDown, T::leftMouseUp, T::rightMouseDown,
                T::rightMouseUp, T::otherMouseDown, T::otherMouseUp, T::leftMouseDragged,
                T::rightMouseDragged, T::scrollWheel})
        mask |= mac::eventMaskBit(t);
    return mask;
}

mac::EventMask listenTapMask() {
    using T = mac::EventType;
    return mac::eventMaskBit(T::mouseMoved) | mac::eventMaskBit(T::leftMouseDragged) |
           mac::eventMaskBit(T::leftMouseUp);
}

namespace {

bool disabledNotice(mac::EventType type) {
    return type == mac::EventType::tapDisabledByTimeout || type == mac::EventType::tapDisabledByUserInput;
}

// The active tap's callback: the dispatcher decides at once; a tap the system switched off is
// switched on again.
std::optional<mac::Event> activeCallback(mac::EventType type, const mac::Event& event) {
    if (disabledNotice(type)) {
        if (eventTap)
            eventTap->setEnabled(true);
        return event;
    }
    mac::Event copy = event;
    if (!EventDispatcher::shared().handle(type, copy, mac::mainLoop().now()))
        return std::nullopt;
    return copy;
}

std::optional<mac::Event> listenCallback(mac::EventType type, const mac::Event& event) {
    if (disabledNotice(type)) {
        if (mouseTap)
            mouseTap->setEnabled(true);
        return event;
    }
    EventDispatcher::shared().mouseWatched(type, event);
    return event;
}

}  // namespace

bool startTap() {
    if (!mac::Accessibility::isProcessTrusted())
        return false;
    auto active = mac::EventTap::create(mac::TapPlacement::headInsert, mac::TapKind::filter, activeTapMask(),
                                        activeCallback);
    if (!active)
        return false;
    eventTap = std::move(active);
    mouseTap = mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly, listenTapMask(),
                                     listenCallback);
    return true;
}

}  // namespace cv
