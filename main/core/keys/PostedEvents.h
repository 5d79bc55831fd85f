#pragma once

#include <cstdint>
#include <memory>

#include "platform/Events.h"

namespace cv {

// Markers in the source user-data field of events Corvalen itself makes.
// On every event made from `ownEventSource`: the taps treat it like the user's.
constexpr int64_t selfMadeMark = 0x4356534D41444531;  // "CVSMADE1"
// On the keystrokes of `postOwnKeystroke`: they pass the taps untouched.
constexpr int64_t ownKeystrokeMark = 0x43564F574E4B4559;  // "CVOWNKEY"
// On scroll events forwarded to a window kept on top: they pass the taps untouched.
constexpr int64_t passedScrollMark = 0x43564B4F54534352;  // "CVKOTSCR"

// Whether an event is one of Corvalen's own, by its marker.
inline bool carriesOwnMark(const mac::Event& event) {
    const int64_t mark = event.userData();
    return mark == selfMadeMark || mark == ownKeystrokeMark || mark == passedScrollMark;
}

// The one event source with the HID system state whose events carry `selfMadeMark`; made on
// first use; nothing when it cannot be made.
mac::EventSource* ownEventSource();

// Rewrites a key event in place: the key code becomes `code` and the flags are replaced whole.
inline mac::Event& remap(mac::Event& event, int64_t code, uint64_t flags) {
    event.setIntegerValue(mac::EventField::keyboardKeycode, code);
    event.setFlags(flags);
    return event;
}

// Posts a key press (down, then up) as the user would make it, from `ownEventSource`, with
// exactly `flags`. It goes through Corvalen's own taps like the user's keys.
void postKeystroke(int64_t code, uint64_t flags);

// Posts a key press that Corvalen's taps let through untouched: a fresh source for each call
// and `ownKeystrokeMark` in both events.
void postOwnKeystroke(int64_t code, uint64_t flags);

}  // namespace cv
