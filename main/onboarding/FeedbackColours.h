#pragma once

#include "platform/ui/Color.h"

namespace cv {

// The fill and border of the feedback form's input cards, light and dark.
const mac::Color& fieldFill();
const mac::Color& fieldBorder();

}  // namespace cv
