#pragma once

#include "platform/ui/Color.h"

namespace cv {

// The settings window's sidebar grey, light and dark; the task manager's sidebar shares it.
const mac::Color& sidebarColour();

}  // namespace cv
