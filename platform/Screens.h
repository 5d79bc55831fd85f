#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace mac {

// One display as the application sees it. Frames are in screen coordinates: origin at the
// bottom-left corner of the primary screen, y growing upwards.
struct ScreenInfo {
    uint32_t displayID = 0;
    Rect frame;
    // The frame without the menu bar and the Dock.
    Rect visibleFrame;
    // Pixels per point.
    double backingScaleFactor = 1;
};

// The system's screen list and its change notice.
class Screens {
  public:
    // Every screen, the primary one (the one with the menu bar's origin) first.
    static std::vector<ScreenInfo> all();
    // The screen the user works on: the one holding this application's key window, else the
    // primary screen; nothing without screens.
    static std::optional<ScreenInfo> main();

    // Registers a handler run on the main thread after the screen arrangement changed (a screen
    // added or removed, moved, resized or given another scale). Returns a token for removal.
    static uint64_t addChangeHandler(std::function<void()> handler);
    static void removeChangeHandler(uint64_t token);
};

}  // namespace mac
