/*
 * Converts between the two coordinate spaces by mirroring y about the primary screen's height, and
 * finds screens through that conversion.
 */
#include "main/core/app/Coordinates.h"

namespace cv::Coordinates {

double primaryHeight(const std::vector<mac::ScreenInfo>& screens) {
    // The first screen listed counts as the primary one; with no screens the height is 0.
    return screens.empty() ? 0 : screens.front().frame.height();
}

double primaryHeight() {
    return primaryHeight(mac::Screens::all());
}

mac::Point flip(mac::Point p, double height) {
    return {p.x, height - p.y};
}

mac::Point flip(mac::Point p) {
    return flip(p, primaryHeight());
}

mac::Rect flip(const mac::Rect& r, double height) {
    // The bottom edge becomes the origin: at height 900, y 100 and 50 high gives 900 - 150 = 750.
    return {r.minX(), height - r.maxY(), r.width(), r.height()};
}

mac::Rect flip(const mac::Rect& r) {
    return flip(r, primaryHeight());
}

const mac::ScreenInfo* screen(const std::vector<mac::ScreenInfo>& screens, mac::Point windowServerPoint) {
    const mac::Point p = flip(windowServerPoint, primaryHeight(screens));
    for (const auto& s : screens) {
        const mac::Rect& f = s.frame;
        // Flipping turned the top edge into maxY, so y includes maxY and leaves out minY, the
        // reverse of x.
        if (p.x >= f.minX() && p.x < f.maxX() && p.y > f.minY() && p.y <= f.maxY())
            return &s;
    }
    return nullptr;
}

std::optional<mac::ScreenInfo> screen(mac::Point windowServerPoint) {
    auto screens = mac::Screens::all();
    // The pointer leads into the local list, so the screen is copied out before that list goes.
    if (const auto* s = screen(screens, windowServerPoint))
        return *s;
    return std::nullopt;
}

}  // namespace cv::Coordinates
