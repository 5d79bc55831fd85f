/*
 * Reads and changes the pointer and its shape on the shared simulated desktop. Position goes
 * through the desktop's input device, while shape is a field there, so whatever set() stores is
 * what shown() later returns.
 */
#include "platform/Cursor.h"

#include <unistd.h>

#include "platform/sim/Desktop.h"

namespace mac {

Point Cursor::location() {
    return sim::Desktop::shared().hid().pointer();
}

void Cursor::warp(Point point) {
    sim::Desktop::shared().hid().setPointer(point);
}

void Cursor::set(CursorShape shape) {
    auto& desktop = sim::Desktop::shared();
    // Another application in front owns the cursor unless this connection may set it anyway.
    if (desktop.frontmostPid() == getpid() || desktop.setsCursorInBackground)
        desktop.cursorShape = shape;
}

CursorShape Cursor::shown() {
    return sim::Desktop::shared().cursorShape;
}

namespace WindowServerConnection {

std::optional<int32_t> setProperty(const std::string& key, bool value) {
    auto& desktop = sim::Desktop::shared();
    if (!desktop.connectionCallsPresent)
        return std::nullopt;
    // Other keys change nothing yet still return 0; an empty result means the connection calls are
    // absent.
    if (key == "SetsCursorInBackground")
        desktop.setsCursorInBackground = value;
    return 0;
}

}  // namespace WindowServerConnection

}  // namespace mac
