#pragma once

#include <cstdint>

namespace cv {

// Keyboard snapping, moving to the next screen and minimising every window. Until they are built
// they do nothing, and their shortcuts are left to the applications.

void snap(int64_t arrowKey);
void moveToNextScreen(bool right);
void minimiseAll();

}  // namespace cv
