#pragma once

#include <memory>

#include "platform/EventTap.h"

namespace cv {

// The active tap at the head of the session's event stream and the listen-only tap at its
// tail; absent until `startTap` succeeds. The status menu, the settings window and the
// self-test read `eventTap` to tell whether the taps run.
extern std::shared_ptr<mac::EventTap> eventTap;
extern std::shared_ptr<mac::EventTap> mouseTap;

// The events each tap sees.
mac::EventMask activeTapMask();
mac::EventMask listenTapMask();

// Installs both taps on the main run loop: the active tap hands every event to the dispatcher,
// the listen-only tap its pointer movement. False when Accessibility is not granted or the active
// tap cannot be made. Each tap turns itself on again when the system disabled it.
bool startTap();

}  // namespace cv
