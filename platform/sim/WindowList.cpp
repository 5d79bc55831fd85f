#include "platform/WindowList.h"

#include "platform/sim/Desktop.h"

namespace mac {

std::vector<WindowInfo> copyWindowList(uint32_t options, uint32_t relativeTo) {
    return sim::Desktop::shared().windowServer().list(options, relativeTo);
}

}  // namespace mac
