#pragma once

// Contrast as a person reads it off a picture, measured as the rules of look measure it: within
// a view's place, the commonest colour is the background and the colour furthest from it the ink.
// A translucent window is judged over an opaque backdrop, so the same picture can be read over a
// white and over a black desktop.
#include "main/uitests/LookRules.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv::test {

inline double contrastRatio(const mac::RGBA& a, const mac::RGBA& b) {
    return LookRules::contrastRatio(a, b);
}

// The contrast of the ink against the background inside `area` (pixels, top-left origin). An
// area that misses the picture has nothing to read: 1:1, so a check on a misplaced view fails.
inline double inkContrast(const mac::Bitmap& picture, const mac::Rect& area,
                          const mac::RGBA& backdrop = {1, 1, 1, 1}) {
    if (LookRules::pixelBox(picture, area).isEmpty())
        return 1;
    return LookRules::inkContrast(picture, area, backdrop);
}

// Where a view lies in a picture of its window drawn at `scale` (pixels, top-left origin).
inline mac::Rect pixelRect(const mac::View& view, const mac::Window& window, double scale = 2) {
    return LookRules::pixelRect(view.convertTo(view.bounds(), nullptr), window, scale);
}

}  // namespace cv::test
