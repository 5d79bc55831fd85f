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

void setFrame(const mac::AXElement& window, const mac::Rect& frame, std::function<void(mac::AXError)> done) {
    limited(window, writeTimeout)
        .setAttributesAsync(
            {{"AXPosition", frame.origin}, {"AXSize", frame.size}, {"AXPosition", frame.origin}},
            std::move(done));
}

namespace {

// The frame a window snapped to `zone` takes to stay inside `area` when it is larger than
// `target`: pulled back on the side it was snapped to. Nothing when it fits.
std::optional<mac::Point> pulledBack(DragSnap::Zone zone, const mac::Rect& frame, const mac::Rect& target,
                                     const mac::Rect& area) {
    using Z = DragSnap::Zone;
    std::optional<double> y, x;
    if ((zone == Z::bottomLeft || zone == Z::bottomRight) && frame.height() > target.height() + 2)
        y = std::max(area.minY(), area.maxY() - frame.height());
    if ((zone == Z::right || zone == Z::topRight || zone == Z::bottomRight) &&
        frame.width() > target.width() + 2)
        x = std::max(area.minX(), area.maxX() - frame.width());
    if (!x && !y)
        return std::nullopt;
    return mac::Point{x.value_or(frame.minX()), y.value_or(frame.minY())};
}

void keepOnScreen(const mac::AXElement& window, DragSnap::Zone zone, const mac::Rect& target,
                  const mac::Rect& area, const std::function<void(const mac::Rect&)>& ended) {
    const std::optional<mac::Rect> f = axFrame(limited(window, readTimeout));
    if (!f) {
        ended(target);
        return;
    }
    const std::optional<mac::Point> origin = pulledBack(zone, *f, target, area);
    if (!origin) {
        ended(*f);
        return;
    }
    limited(window, writeTimeout)
        .setAttributeAsync("AXPosition", *origin,
                           [window, moved = mac::Rect{*origin, f->size}, ended](mac::AXError) {
                               ended(axFrame(limited(window, readTimeout)).value_or(moved));
                           });
}

}  // namespace

void snap(const mac::AXElement& window, DragSnap::Zone zone, const mac::Rect& target, const mac::Rect& area,
          bool write, std::function<void(const mac::Rect&)> ended) {
    if (!write) {
        keepOnScreen(window, zone, target, area, ended);
        return;
    }
    setFrame(window, target, [window, zone, target, area, ended = std::move(ended)](mac::AXError) {
        keepOnScreen(window, zone, target, area, ended);
    });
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
    auto window = element.get<mac::AXElement>("AXWindow");
    if (window)
        window->setMessagingTimeout(readTimeout);
    return window;
}

void raise(const mac::AXElement& window) {
    limited(window, writeTimeout).performActionAsync("AXRaise");
    if (auto pid = window.pid())
        if (auto app = mac::RunningApplication::withPid(*pid))
            app->activate();
}

}  // namespace cv::WindowFrames
