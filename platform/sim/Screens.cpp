#include "platform/Screens.h"

#include "platform/sim/Desktop.h"

namespace mac {

std::vector<ScreenInfo> Screens::all() {
    return sim::Desktop::shared().screenInfos();
}

uint64_t Screens::addChangeHandler(std::function<void()> handler) {
    return sim::Desktop::shared().addScreenChangeHandler(std::move(handler));
}

void Screens::removeChangeHandler(uint64_t token) {
    sim::Desktop::shared().removeScreenChangeHandler(token);
}

}  // namespace mac
