#pragma once

#include <memory>

#include "platform/ui/Window.h"

namespace cv {

// The dark, shadowed, transparent non-activating panel that Corvalen's pop-ups (clipboard
// history, Snap Assist, the Dock previews) show on every Space, at `level`, kept when closed.
std::shared_ptr<mac::Window> makeDarkPanel(mac::Rect frame, int level);

}  // namespace cv
