#include "platform/Events.h"

#include <cmath>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/KeyLayout.h"

namespace mac {

namespace {

Event stamped(const EventSource* source) {
    Event e;
    e.setTimestamp(RunLoop::main().now());
    if (source)
        e.setIntegerValue(EventField::sourceUserData, source->userData());
    return e;
}

}  // namespace

std::shared_ptr<EventSource> EventSource::create(EventSourceState state) {
    return std::make_shared<EventSource>(state);
}

uint64_t EventSource::flagsState(EventSourceState state) {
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
        e.pointDelta1_ = axis1 * 10.0;
        e.pointDelta2_ = axis2 * 10.0;
    } else {
        // A pixel scroll counts as a tenth of a line, but a movement never rounds away to nothing.
        auto lines = [](int32_t px) -> int64_t {
            if (px == 0)
                return 0;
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

Event Event::systemDefined(int16_t subtype, int64_t data1, int64_t data2, uint64_t flags) {
    Event e;
    e.type_ = EventType::systemDefined;
    e.subtype_ = subtype;
    e.data1_ = data1;
    e.data2_ = data2;
    e.flags_ = flags;
    return e;
}

int64_t Event::integerValue(EventField field) const {
    switch (field) {
        case EventField::mouseClickState:
            return clickState_;
        case EventField::mouseButtonNumber:
            return buttonNumber_;
        case EventField::mouseDeltaX:
            return deltaX_;
        case EventField::mouseDeltaY:
            return deltaY_;
        case EventField::keyboardAutorepeat:
            return autorepeat_;
        case EventField::keyboardKeycode:
            return keyCode_;
        case EventField::scrollDeltaAxis1:
            return lineDelta1_;
        case EventField::scrollDeltaAxis2:
            return lineDelta2_;
        case EventField::sourceUnixProcessID:
            return sourcePid_;
        case EventField::sourceUserData:
            return userData_;
        case EventField::scrollIsContinuous:
            return continuous_;
        case EventField::scrollFixedPtDeltaAxis1:
            return static_cast<int64_t>(fixedDelta1_);
        case EventField::scrollFixedPtDeltaAxis2:
            return static_cast<int64_t>(fixedDelta2_);
        case EventField::scrollPointDeltaAxis1:
            return static_cast<int64_t>(pointDelta1_);
        case EventField::scrollPointDeltaAxis2:
            return static_cast<int64_t>(pointDelta2_);
        case EventField::scrollPhase:
            return scrollPhase_;
        case EventField::scrollMomentumPhase:
            return momentumPhase_;
    }
    return 0;
}

void Event::setIntegerValue(EventField field, int64_t v) {
    switch (field) {
        case EventField::mouseClickState:
            clickState_ = v;
            break;
        case EventField::mouseButtonNumber:
            buttonNumber_ = v;
            break;
        case EventField::mouseDeltaX:
            deltaX_ = v;
            break;
        case EventField::mouseDeltaY:
            deltaY_ = v;
            break;
        case EventField::keyboardAutorepeat:
            autorepeat_ = v;
            break;
        case EventField::keyboardKeycode:
            keyCode_ = v & 0xFFFF;
            break;
        case EventField::scrollDeltaAxis1:
            lineDelta1_ = v;
            break;
        case EventField::scrollDeltaAxis2:
            lineDelta2_ = v;
            break;
        case EventField::sourceUnixProcessID:
            sourcePid_ = v;
            break;
        case EventField::sourceUserData:
            userData_ = v;
            break;
        case EventField::scrollIsContinuous:
            continuous_ = v;
            break;
        case EventField::scrollFixedPtDeltaAxis1:
            fixedDelta1_ = static_cast<double>(v);
            break;
        case EventField::scrollFixedPtDeltaAxis2:
            fixedDelta2_ = static_cast<double>(v);
            break;
        case EventField::scrollPointDeltaAxis1:
            pointDelta1_ = static_cast<double>(v);
            break;
        case EventField::scrollPointDeltaAxis2:
            pointDelta2_ = static_cast<double>(v);
            break;
        case EventField::scrollPhase:
            scrollPhase_ = v;
            break;
        case EventField::scrollMomentumPhase:
            momentumPhase_ = v;
            break;
    }
}

double Event::doubleValue(EventField field) const {
    switch (field) {
        case EventField::scrollFixedPtDeltaAxis1:
            return fixedDelta1_;
        case EventField::scrollFixedPtDeltaAxis2:
            return fixedDelta2_;
        case EventField::scrollPointDeltaAxis1:
            return pointDelta1_;
        case EventField::scrollPointDeltaAxis2:
            return pointDelta2_;
        default:
            return static_cast<double>(integerValue(field));
    }
}

void Event::setDoubleValue(EventField field, double v) {
    switch (field) {
        case EventField::scrollFixedPtDeltaAxis1:
            fixedDelta1_ = v;
            break;
        case EventField::scrollFixedPtDeltaAxis2:
            fixedDelta2_ = v;
            break;
        case EventField::scrollPointDeltaAxis1:
            pointDelta1_ = v;
            break;
        case EventField::scrollPointDeltaAxis2:
            pointDelta2_ = v;
            break;
        default:
            setIntegerValue(field, static_cast<int64_t>(std::trunc(v)));
    }
}

void postEvent(const Event& event) {
    sim::Desktop::shared().hid().post(event);
}

}  // namespace mac
