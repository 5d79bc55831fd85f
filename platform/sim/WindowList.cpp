#include "platform/WindowList.h"

#include "platform/sim/Desktop.h"

namespace mac {

std::vector<WindowInfo> copyWindowList(uint32_t options, uint32_t relativeTo) {
    sim::Desktop& desktop = sim::Desktop::shared();
    std::vector<WindowInfo> list = desktop.windowServer().list(options, relativeTo);
    // Other processes' window titles are withheld until the user allows Screen Recording.
    if (!desktop.permissions().screenRecording)
        for (WindowInfo& w : list)
            if (w.ownerPid != desktop.hostApp().pid())
                w.name.reset();
    return list;
}

}  // namespace mac
