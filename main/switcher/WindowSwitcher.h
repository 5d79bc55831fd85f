#pragma once

#include <cstdint>

#include "platform/ui/Picture.h"

namespace cv {

// The Alt-Tab window switcher. This holds what start-up calls until the switcher is built.
class WindowSwitcher {
  public:
    // A square black rounded rectangle of that corner radius, stretchable with cap insets equal
    // to the radius: the mask of the rounded visual-effect backgrounds of the panels.
    static mac::Picture roundedMask(double radius);
    void start() { started_ = true; }
    bool started() const { return started_; }
    // Modifier changes and key-downs from the event tap. Until the switcher is built it takes no
    // key.
    void modifiersChanged(uint64_t) {}
    bool handleKey(int64_t, uint64_t) { return false; }

  private:
    bool started_ = false;
};

}  // namespace cv
