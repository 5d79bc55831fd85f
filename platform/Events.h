#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Geometry.h"

namespace mac {

// Event types with the window server's numbers, so that masks built from them match its masks.
enum class EventType : uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    systemDefined = 14,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    // Told to a tap's callback when the system disabled the tap.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// A set of event types, one bit per type number.
using EventMask = uint64_t;
constexpr EventMask eventMaskBit(EventType t) {
    return static_cast<uint32_t>(t) < 64 ? EventMask{1} << static_cast<uint32_t>(t) : 0;
}

// Bits of an event's 64-bit flag word.
namespace EventFlag {
constexpr uint64_t capsLock = 0x10000;
constexpr uint64_t shift = 0x20000;
constexpr uint64_t control = 0x40000;
constexpr uint64_t option = 0x80000;
constexpr uint64_t command = 0x100000;
constexpr uint64_t numericPad = 0x200000;
constexpr uint64_t help = 0x400000;
constexpr uint64_t secondaryFn = 0x800000;
}  // namespace EventFlag

// Numbered event fields, as the window server numbers them.
enum class EventField : uint32_t {
    mouseClickState = 1,
    mouseButtonNumber = 3,
    mouseDeltaX = 4,
    mouseDeltaY = 5,
    keyboardAutorepeat = 8,
    keyboardKeycode = 9,
    scrollDeltaAxis1 = 11,  // lines
    scrollDeltaAxis2 = 12,
    sourceUnixProcessID = 41,
    sourceUserData = 42,
    scrollIsContinuous = 88,
    scrollFixedPtDeltaAxis1 = 93,  // lines, with a fraction
    scrollFixedPtDeltaAxis2 = 94,
    scrollPointDeltaAxis1 = 96,  // points
    scrollPointDeltaAxis2 = 97,
    scrollPhase = 99,
    scrollMomentumPhase = 123,
};

enum class MouseButton : uint32_t { left = 0, right = 1, center = 2 };
enum class ScrollUnit { pixel, line };

// Where an event source takes its modifier state from.
enum class EventSourceState : int32_t { privateState = -1, combinedSession = 0, hidSystem = 1 };

// A source that events are created from: it stamps them with its user data.
class EventSource {
  public:
    // Nothing when the source cannot be made.
    static std::shared_ptr<EventSource> create(EventSourceState state);
    // The modifier flags currently held according to that state.
    static uint64_t flagsState(EventSourceState state);

    EventSourceState state() const { return state_; }
    int64_t userData() const { return userData_; }
    void setUserData(int64_t value) { userData_ = value; }

    explicit EventSource(EventSourceState state) : state_(state) {}

  private:
    EventSourceState state_;
    int64_t userData_ = 0;
};

// An input event: a value that taps read, rewrite or drop and that applications receive.
class Event {
  public:
    Event() = default;

    // A key press or release of a virtual key code. The text is what the current keyboard
    // layout types for that key without modifiers.
    static Event keyboard(const EventSource* source, uint16_t keyCode, bool keyDown);
    // A mouse event at a point in window-server coordinates.
    static Event mouse(const EventSource* source, EventType type, Point location, MouseButton button);
    // A scroll of one or two axes. Pixel units make a continuous event.
    static Event scrollWheel(const EventSource* source, ScrollUnit unit, int32_t axis1, int32_t axis2 = 0);
    // A system-defined event (media and volume keys use subtype 8).
    static Event systemDefined(int16_t subtype, int64_t data1, int64_t data2, uint64_t flags);

    EventType type() const { return type_; }
    void setType(EventType t) { type_ = t; }
    uint64_t flags() const { return flags_; }
    void setFlags(uint64_t f) { flags_ = f; }
    // In window-server coordinates.
    Point location() const { return location_; }
    void setLocation(Point p) { location_ = p; }
    Date timestamp() const { return timestamp_; }
    void setTimestamp(Date d) { timestamp_ = d; }

    int64_t integerValue(EventField field) const;
    void setIntegerValue(EventField field, int64_t value);
    double doubleValue(EventField field) const;
    void setDoubleValue(EventField field, double value);

    // Shorthands for the fields read most.
    uint16_t keyCode() const { return static_cast<uint16_t>(keyCode_); }
    int64_t userData() const { return userData_; }

    // The Unicode text a key event types (UTF-8).
    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }

    // Whether the device reverses the scroll direction (natural scrolling).
    bool directionInvertedFromDevice() const { return inverted_; }
    void setDirectionInvertedFromDevice(bool v) { inverted_ = v; }

    // System-defined events.
    int16_t subtype() const { return subtype_; }
    int64_t data1() const { return data1_; }
    int64_t data2() const { return data2_; }

  private:
    EventType type_ = EventType::null;
    uint64_t flags_ = 0;
    Point location_;
    Date timestamp_;
    int64_t keyCode_ = 0;
    int64_t autorepeat_ = 0;
    int64_t clickState_ = 0;
    int64_t buttonNumber_ = 0;
    int64_t deltaX_ = 0;
    int64_t deltaY_ = 0;
    int64_t sourcePid_ = 0;
    int64_t userData_ = 0;
    int64_t lineDelta1_ = 0;
    int64_t lineDelta2_ = 0;
    int64_t continuous_ = 0;
    double fixedDelta1_ = 0;
    double fixedDelta2_ = 0;
    double pointDelta1_ = 0;
    double pointDelta2_ = 0;
    int64_t scrollPhase_ = 0;
    int64_t momentumPhase_ = 0;
    bool inverted_ = false;
    int16_t subtype_ = 0;
    int64_t data1_ = 0;
    int64_t data2_ = 0;
    std::string text_;
};

// The fields are plain members: an event tap reads and writes several per event.
inline int64_t Event::integerValue(EventField field) const {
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

inline void Event::setIntegerValue(EventField field, int64_t v) {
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

inline double Event::doubleValue(EventField field) const {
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

inline void Event::setDoubleValue(EventField field, double v) {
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

// Posts an event at the HID event tap, where hardware events enter the system: it passes every
// tap of the session like the user's own input. Safe from any thread; delivery happens later on
// the main thread.
void postEvent(const Event& event);

}  // namespace mac
