#pragma once

#include <cstddef>

#include "main/core/options/OptionChoices.h"

namespace cv {

// What the settings window shows and changes of window placement: whether macOS tiles windows
// dragged to the screen's edge itself, and keep on top's limit, border and sound. Window
// placement implements it; the owner hands it to the settings window. Main thread only.
class PlacementOptions {
  public:
    virtual ~PlacementOptions() = default;
    // macOS's own tiling by dragging a window to the screen's edge is on.
    virtual bool macOSTilingOn() const = 0;
    // The most windows kept on top at once.
    virtual int maxPinned() const = 0;
    // Keep on top's border around a pinned window; the border's setters restyle the windows
    // pinned now at once. An index past the choices chooses the first.
    virtual bool showBorder() const = 0;
    virtual void setShowBorder(bool on) = 0;
    virtual OptionChoices borderColours() const = 0;
    virtual void chooseBorderColour(size_t index) = 0;
    virtual OptionChoices thicknesses() const = 0;
    virtual void chooseThickness(size_t index) = 0;
    // The sound when a window is pinned or unpinned.
    virtual bool playSound() const = 0;
    virtual void setPlaySound(bool on) = 0;
};

}  // namespace cv
