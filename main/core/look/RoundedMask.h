#pragma once

#include "platform/ui/Picture.h"

namespace cv {

// A square black rounded rectangle of that corner radius, stretchable with cap insets equal to
// the radius: the mask of the rounded visual-effect backgrounds of the panels.
mac::Picture roundedMask(double radius);

}  // namespace cv
