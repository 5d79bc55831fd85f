#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Cursor.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/ui/Geometry.h"

namespace mac {

// Modifier flags of events, with the platform's bit values.
namespace ModifierFlag {
inline constexpr uint64_t capsLock = 1ull << 16;
inline constexpr uint64_t shift = 1ull << 17;
inline constexpr uint64_t control = 1ull << 18;
inline constexpr uint64_t option = 1ull << 19;
inline constexpr uint64_t command = 1ull << 20;
inline constexpr uint64_t deviceIndependentMask = 0xffff0000ull;
}  // namespace ModifierFlag

enum class MouseEventType {
    leftDown,
    leftUp,
    leftDragged,
    rightDown,
    rightUp,
    otherDown,
    otherUp,
    moved,
    scrollWheel
};

// A mouse event as a window receives it: the location in the window's coordinates (origin at the
// bottom left of the window's frame, y upwards).
struct MouseEvent {
    MouseEventType type = MouseEventType::leftDown;
    Point locationInWindow;
    int clickCount = 1;
    uint64_t modifierFlags = 0;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    // The event stream's event behind this one, when it came from the stream; it can be posted
    // again as it is.
    std::optional<Event> systemEvent;
};

struct KeyEvent {
    bool isDown = true;
    uint16_t keyCode = 0;
    std::string characters;                   // as typed, UTF-8
    std::string charactersIgnoringModifiers;  // as the key reads without modifiers
    uint64_t modifierFlags = 0;
    bool isRepeat = false;

    bool has(uint64_t flag) const { return (modifierFlags & flag) != 0; }
};

// The toolkit's key event for a key-down or key-up from the event stream (an event tap's
// event), as the application's windows receive it; nothing for any other event.
std::optional<KeyEvent> keyEventFrom(const Event& event);

}  // namespace mac
