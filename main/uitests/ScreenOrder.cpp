/*
 * Finds the screen that holds a point or a window and the area usable there. Screen frames have y
 * growing upwards, window-server frames have it growing downwards, so usableArea() turns the
 * centre over to find the screen and turns the result back.
 */
#include "main/uitests/ScreenOrder.h"

#include <algorithm>
#include <cmath>

#include "main/core/app/Coordinates.h"
#include "platform/Screens.h"

namespace cv {

namespace ScreenOrder {

// An x range of 10.4 to 20.2 becomes 10 to 21, a width of 11.
mac::Rect integral(const mac::Rect& r) {
    const double x = std::floor(r.minX()), y = std::floor(r.minY());
    return {x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y};
}

bool mouseIn(mac::Point p, const mac::Rect& r) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

std::optional<size_t> indexOf(mac::Point screenPoint) {
    auto screens = mac::Screens::all();
    std::stable_sort(screens.begin(), screens.end(),
                     [](const auto& a, const auto& b) { return a.frame.minX() < b.frame.minX(); });
    for (size_t i = 0; i < screens.size(); ++i)
        if (mouseIn(screenPoint, screens[i].frame))
            return i;
    return std::nullopt;
}

mac::Rect usableArea(const mac::Rect& frame) {
    const auto screens = mac::Screens::all();
    if (screens.empty())
        return {};
    const double h = Coordinates::primaryHeight(screens);
    // With a primary height of 900, a frame from y 100 to 300 has its centre at 200, which becomes
    // 700.
    const mac::Point centre{frame.midX(), h - frame.midY()};
    const mac::ScreenInfo* screen = &screens.front();
    for (const auto& s : screens)
        if (mouseIn(centre, s.frame)) {
            screen = &s;
            break;
        }
    const mac::Rect& v = screen->visibleFrame;
    return {v.minX(), h - v.maxY(), v.width(), v.height()};
}

}  // namespace ScreenOrder

}  // namespace cv
