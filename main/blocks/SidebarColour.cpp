/*
 * Makes one light and dark grey on the first call and returns that same object afterwards.
 */
#include "main/blocks/SidebarColour.h"

namespace cv {

const mac::Color& sidebarColour() {
    static const mac::Color colour =
        mac::Color::lightDark({0.925, 0.925, 0.935, 1}, {0.145, 0.145, 0.155, 1});
    return colour;
}

}  // namespace cv
