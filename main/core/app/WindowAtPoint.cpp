#include "main/core/app/WindowAtPoint.h"

#include <algorithm>
#include <vector>

#include "platform/ui/Window.h"

namespace cv::WindowAtPoint {

namespace {

// The numbers of this application's windows that let the mouse through.
std::vector<uint32_t> clickThroughWindowNumbers() {
    std::vector<uint32_t> out;
    for (const auto& w : mac::AppWindows::all())
        if (w && w->isVisible() && w->ignoresMouseEvents())
            out.push_back(static_cast<uint32_t>(w->windowNumber()));
    return out;
}

}  // namespace

std::optional<mac::WindowInfo> window(mac::Point at) {
    const std::vector<uint32_t> through = clickThroughWindowNumbers();
    for (mac::WindowInfo& w : mac::copyWindowList(mac::WindowListOption::onScreenOnly |
                                                  mac::WindowListOption::excludeDesktopElements)) {
        if (w.alpha <= 0 || !w.bounds.contains(at))
            continue;
        if (std::find(through.begin(), through.end(), w.number) != through.end())
            continue;
        return std::move(w);
    }
    return std::nullopt;
}

std::optional<mac::AXElement> element(mac::Point at, double timeout) {
    const std::optional<mac::WindowInfo> w = window(at);
    if (!w || w->ownerPid == 0)
        return std::nullopt;
    const mac::AXElement app = mac::AXElement::application(w->ownerPid);
    app.setMessagingTimeout(timeout);
    auto found = app.elementAtPosition(at);
    if (!found)
        return std::nullopt;
    found->setMessagingTimeout(timeout);
    return *found;
}

}  // namespace cv::WindowAtPoint
