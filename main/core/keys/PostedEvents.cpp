/*
 * Builds key events and posts each stroke as a down and an up, with one of two marks in the source
 * user data. The shared source marks its events itself, while the other route writes the mark into
 * each event.
 */
#include "main/core/keys/PostedEvents.h"

namespace cv {

namespace {

// Keeps the cast to 16 bits exact: 65536 would otherwise turn into key 0.
bool validCode(int64_t code) {
    return code >= 0 && code <= 0xFFFF;
}

}  // namespace

mac::EventSource* ownEventSource() {
    // Runs once, so a failed creation is remembered as null and not tried again.
    static std::shared_ptr<mac::EventSource> source = [] {
        auto s = mac::EventSource::create(mac::EventSourceState::hidSystem);
        if (s)
            s->setUserData(selfMadeMark);
        return s;
    }();
    return source.get();
}

void postKeystroke(int64_t code, uint64_t flags) {
    if (!validCode(code))
        return;
    for (bool down : {true, false}) {
        auto event = mac::Event::keyboard(ownEventSource(), static_cast<uint16_t>(code), down);
        event.setFlags(flags);
        mac::postEvent(event);
    }
}

void postOwnKeystroke(int64_t code, uint64_t flags) {
    if (!validCode(code))
        return;
    auto source = mac::EventSource::create(mac::EventSourceState::hidSystem);
    for (bool down : {true, false}) {
        auto event = mac::Event::keyboard(source.get(), static_cast<uint16_t>(code), down);
        event.setFlags(flags);
        event.setIntegerValue(mac::EventField::sourceUserData, ownKeystrokeMark);
        mac::postEvent(event);
    }
}

}  // namespace cv
