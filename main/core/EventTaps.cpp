/*
 * Installs two event taps once Accessibility is granted: an active one at the head of the chain
 * for keys, buttons, drags and scrolling, and a listening one at the tail for pointer movement.
 * Both hand events on unchanged.
 */
#include "main/core/EventTaps.h"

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

// Plain pointer movement is asked for only here, because an active tap holds up each event until
// its callback returns.
mac::EventMask listenTapMask() {
    using T = mac::EventType;
    return mac::eventMaskBit(T::mouseMoved) | mac::eventMaskBit(T::leftMouseDragged) |
           mac::eventMaskBit(T::leftMouseUp);
}

bool startTap() {
    if (!mac::Accessibility::isProcessTrusted())
        return false;
    auto active =
        mac::EventTap::create(mac::TapPlacement::headInsert, mac::TapKind::filter, activeTapMask(),
                              [](mac::EventType type, const mac::Event& event) -> std::optional<mac::Event> {
                                  // The system switches off a tap that answers too slowly and
                                  // reports it as an event; without re-enabling, no more events
                                  // would arrive.
                                  if (type == mac::EventType::tapDisabledByTimeout ||
                                      type == mac::EventType::tapDisabledByUserInput) {
                                      if (eventTap)
                                          eventTap->setEnabled(true);
                                      return event;
                                  }
                                  return event;
                              });
    if (!active)
        return false;
    // Set only on success, so a non-null eventTap means installed, as permissionGranted relies on.
    eventTap = std::move(active);
    mouseTap = mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly, listenTapMask(),
                                     [](mac::EventType, const mac::Event& event) { return event; });
    return true;
}

}  // namespace cv
