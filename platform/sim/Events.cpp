/*
 * Builds input events and hands them to the simulated desktop's input system. The keyboard, mouse
 * and scroll builders start from a common stamp of time and source data, then fill in the fields
 * of their own event type. Building an event does not send it: that takes a call to postEvent.
 * Modifier state is read from the same input system.
 */
#include "platform/Events.h"

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"

namespace mac {

namespace {

Event stamped(const EventSource* source) {
    Event e;
    e.setTimestamp(RunLoop::main().now());
    // The source is optional; without one the event keeps its default user data.
    if (source)
        e.setIntegerValue(EventField::sourceUserData, source->userData());
    return e;
}

}  // namespace

std::shared_ptr<EventSource> EventSource::create(EventSourceState state) {
    return std::make_shared<EventSource>(state);
}

uint64_t EventSource::flagsState(EventSourceState state) {
    // A private state reports no modifiers and returns before the desktop is consulted.
    if (state == EventSourceState::privateState)
        return 0;
    if (state == EventSourceState::hidSystem)
        return sim::Desktop::shared().hid().modifierFlags();
    return sim::Desktop::shared().hid().combinedModifierFlags();
}

Event Event::keyboard(const EventSource* source, uint16_t keyCode, bool keyDown) {
    Event e = stamped(source);
    e.type_ = keyDown ? EventType::keyDown : EventType::keyUp;
    e.keyCode_ = keyCode;
    e.text_ = sim::KeyLayout::text(keyCode, false);
    return e;
}

Event Event::mouse(const EventSource* source, EventType type, Point location, MouseButton button) {
    Event e = stamped(source);
    e.type_ = type;
    e.location_ = location;
    e.buttonNumber_ = static_cast<int64_t>(button);
    bool press = type == EventType::leftMouseDown || type == EventType::leftMouseUp ||
                 type == EventType::rightMouseDown || type == EventType::rightMouseUp ||
                 type == EventType::otherMouseDown || type == EventType::otherMouseUp;
    // Button presses and releases count as a single click; other types, such as moves, carry 0.
    e.clickState_ = press ? 1 : 0;
    return e;
}

Event Event::scrollWheel(const EventSource* source, ScrollUnit unit, int32_t axis1, int32_t axis2) {
    Event e = stamped(source);
    e.type_ = EventType::scrollWheel;
    if (auto* desktop = &sim::Desktop::shared())
        e.location_ = desktop->hid().pointer();
    if (unit == ScrollUnit::line) {
        e.lineDelta1_ = axis1;
        e.lineDelta2_ = axis2;
        e.fixedDelta1_ = axis1;
        e.fixedDelta2_ = axis2;
        // One line counts as ten points: an axis1 of 3 gives a point delta of 30.
        e.pointDelta1_ = axis1 * 10.0;
        e.pointDelta2_ = axis2 * 10.0;
    } else {
        // A pixel scroll counts as a tenth of a line, but a movement never rounds away to nothing.
        auto lines = [](int32_t px) -> int64_t {
            if (px == 0)
                return 0;
            // Integer division truncates toward zero: 25 gives 2 and -25 gives -2, while 4 and -4
            // both give 0 here and become 1 and -1 in the next step, which keeps the direction.
            int64_t l = px / 10;
            return l != 0 ? l : (px > 0 ? 1 : -1);
        };
        e.continuous_ = 1;
        e.pointDelta1_ = axis1;
        e.pointDelta2_ = axis2;
        e.fixedDelta1_ = axis1 / 10.0;
        e.fixedDelta2_ = axis2 / 10.0;
        e.lineDelta1_ = lines(axis1);
        e.lineDelta2_ = lines(axis2);
    }
    return e;
}

// Takes no source and does not go through stamped(), so no timestamp is set here.
Event Event::systemDefined(int16_t subtype, int64_t data1, int64_t data2, uint64_t flags) {
    Event e;
    e.type_ = EventType::systemDefined;
    e.subtype_ = subtype;
    e.data1_ = data1;
    e.data2_ = data2;
    e.flags_ = flags;
    return e;
}

void postEvent(const Event& event) {
    sim::Desktop::shared().hid().post(event);
}

}  // namespace mac
