#pragma once

// Contrast as a person reads it off a picture: within a view's place, the commonest colour is
// the background and the colour furthest from it the ink. A translucent window is judged over an
// opaque backdrop, so the same picture can be read over a white and over a black desktop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv::test {

// The relative luminance of an opaque sRGB colour.
inline double relativeLuminance(const mac::RGBA& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

inline double contrastRatio(const mac::RGBA& a, const mac::RGBA& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A pixel of the picture laid over the backdrop.
inline mac::RGBA pixelOver(const mac::Bitmap& picture, int x, int y, const mac::RGBA& backdrop) {
    const mac::RGBA p = picture.pixel(x, y);
    return {p.r * p.a + backdrop.r * (1 - p.a), p.g * p.a + backdrop.g * (1 - p.a),
            p.b * p.a + backdrop.b * (1 - p.a), 1};
}

// The contrast of the ink against the background inside `area` (pixels, top-left origin).
inline double inkContrast(const mac::Bitmap& picture, const mac::Rect& area,
                          const mac::RGBA& backdrop = {1, 1, 1, 1}) {
    const int x0 = std::max(0, int(std::floor(area.minX())));
    const int y0 = std::max(0, int(std::floor(area.minY())));
    const int x1 = std::min(picture.width(), int(std::ceil(area.maxX())));
    const int y1 = std::min(picture.height(), int(std::ceil(area.maxY())));
    std::map<uint32_t, int> counts;
    auto key = [](const mac::RGBA& c) {
        return uint32_t(std::lround(c.r * 255)) << 16 | uint32_t(std::lround(c.g * 255)) << 8 |
               uint32_t(std::lround(c.b * 255));
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            ++counts[key(pixelOver(picture, x, y, backdrop))];
    if (counts.empty())
        return 1;
    const uint32_t common = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first;
    const mac::RGBA background{((common >> 16) & 0xff) / 255.0, ((common >> 8) & 0xff) / 255.0,
                               (common & 0xff) / 255.0, 1};
    double best = 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            best = std::max(best, contrastRatio(pixelOver(picture, x, y, backdrop), background));
    return best;
}

// Where a view lies in a picture of its window drawn at `scale` (pixels, top-left origin).
inline mac::Rect pixelRect(const mac::View& view, const mac::Window& window, double scale = 2) {
    const mac::Rect r = view.convertTo(view.bounds(), nullptr);
    return {r.minX() * scale, (window.frame().height() - r.maxY()) * scale, r.width() * scale,
            r.height() * scale};
}

}  // namespace cv::test
