#include "main/placement/WindowFrames.h"

#include <algorithm>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/Coordinates.h"
#include "platform/Workspace.h"

namespace cv::WindowFrames {

const mac::AXElement& limited(const mac::AXElement& element, double seconds) {
    element.setMessagingTimeout(seconds);
    return element;
}

void setFrame(const mac::AXElement& window, const mac::Rect& frame) {
    const mac::AXElement& w = limited(window, writeTimeout);
    w.setAttribute("AXPosition", frame.origin);
    w.setAttribute("AXSize", frame.size);
    w.setAttribute("AXPosition", frame.origin);
}

mac::Rect keepOnScreen(const mac::AXElement& window, DragSnap::Zone zone, const mac::Rect& target,
                       const mac::Rect& area) {
    using Z = DragSnap::Zone;
    const std::optional<mac::Rect> f = axFrame(limited(window, readTimeout));
    if (!f)
        return target;
    std::optional<double> y, x;
    if ((zone == Z::bottomLeft || zone == Z::bottomRight) && f->height() > target.height() + 2)
        y = std::max(area.minY(), area.maxY() - f->height());
    if ((zone == Z::right || zone == Z::topRight || zone == Z::bottomRight) &&
        f->width() > target.width() + 2)
        x = std::max(area.minX(), area.maxX() - f->width());
    if (!x && !y)
        return *f;
    const mac::Point origin{x.value_or(f->minX()), y.value_or(f->minY())};
    limited(window, writeTimeout).setAttribute("AXPosition", origin);
    if (auto now = axFrame(limited(window, readTimeout)))
        return *now;
    return {origin, f->size};
}

std::optional<mac::ScreenInfo> screenOf(const mac::Rect& frame, const std::vector<mac::ScreenInfo>& screens) {
    if (screens.empty())
        return std::nullopt;
    const mac::Point centre =
        Coordinates::flip({frame.midX(), frame.midY()}, Coordinates::primaryHeight(screens));
    for (const mac::ScreenInfo& s : screens)
        if (s.frame.contains(centre))
            return s;
    if (auto main = mac::Screens::main())
        return main;
    return screens.front();
}

std::optional<mac::Rect> usableArea(const mac::Rect& frame) {
    auto screen = screenOf(frame, mac::Screens::all());
    return screen ? std::optional(DragSnap::area(*screen)) : std::nullopt;
}

std::optional<mac::AXElement> windowOf(const mac::AXElement& element) {
    if (element.get<std::string>("AXRole") == "AXWindow")
        return element;
    return element.get<mac::AXElement>("AXWindow");
}

void raise(const mac::AXElement& window) {
    limited(window, writeTimeout).performAction("AXRaise");
    if (auto pid = window.pid())
        if (auto app = mac::RunningApplication::withPid(*pid))
            app->activate();
}

}  // namespace cv::WindowFrames
