/*
 * Answers screen queries and change subscriptions from the shared simulated desktop, keeping no
 * state of its own.
 */
#include "platform/Screens.h"

#include "platform/sim/Desktop.h"
#include "platform/ui/Window.h"

namespace mac {

std::vector<ScreenInfo> Screens::all() {
    return sim::Desktop::shared().screenInfos();
}

std::optional<ScreenInfo> Screens::main() {
    std::vector<ScreenInfo> screens = all();
    if (screens.empty())
        return std::nullopt;
    // The centre of the key window decides, so a window across two screens counts for one. Without
    // a key window, or with its centre off every screen, the first screen is returned.
    if (Window* key = AppWindows::keyWindow()) {
        const Rect f = key->frame();
        const Point centre{f.midX(), f.midY()};
        for (const ScreenInfo& s : screens)
            if (s.frame.contains(centre))
                return s;
    }
    return screens.front();
}

uint64_t Screens::addChangeHandler(std::function<void()> handler) {
    return sim::Desktop::shared().addScreenChangeHandler(std::move(handler));
}

void Screens::removeChangeHandler(uint64_t token) {
    sim::Desktop::shared().removeScreenChangeHandler(token);
}

}  // namespace mac
