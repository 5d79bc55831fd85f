#pragma once

#include "main/core/app/Core.h"
#include "main/placement/DragSnap.h"
#include "main/placement/GrabMove.h"
#include "main/placement/GreenButton.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/SnapAssist.h"
#include "main/placement/SnapMove.h"
#include "main/placement/WindowMemory.h"
#include "platform/RunLoop.h"

namespace cv {

class WindowPreviews;
class WindowRaiser;

// Window placement as the application owns it: the memory of saved frames and last snaps, and
// the features that share it. `plugInto` registers them with the core: Snap Assist as the first
// open panel; on the pointer road modifier-drag first, then the green button, Snap Assist's
// clicks and drag snap; and the work behind the snapping and minimise-all shortcuts.
class WindowPlacement {
  public:
    WindowPlacement(mac::RunLoop& loop, Core& core, WindowRaiser& raiser, WindowPreviews& previews,
                    KeepOnTop& keepOnTop);
    WindowPlacement(const WindowPlacement&) = delete;
    WindowPlacement& operator=(const WindowPlacement&) = delete;

    void plugInto(Core& core);

    WindowMemory memory;
    SnapAssist snapAssist;
    SnapMove snapMove;
    DragSnap dragSnap;
    GreenButton greenButton;
    GrabMove grabMove;
};

}  // namespace cv
