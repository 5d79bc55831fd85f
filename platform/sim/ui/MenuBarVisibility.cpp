// Whether the simulated menu bar shows: it hides while the main screen shows a full-screen
// window's Space.
#include "platform/sim/Desktop.h"
#include "platform/ui/Menu.h"

namespace mac {

bool Menu::menuBarVisible() {
    auto& desktop = sim::Desktop::shared();
    if (desktop.screens().empty())
        return true;
    auto& server = desktop.windowServer();
    const int current = server.currentSpace(desktop.screens().front().displayID);
    for (const auto& space : server.spaces())
        if (space.id == current)
            return space.fullScreenWindow == 0;
    return true;
}

}  // namespace mac
