#pragma once

#include <cstdint>

namespace cv {

// Keyboard snapping, moving to the next screen and minimising every window. Until they are built
// they only count their calls.
struct SnapMoveCalls {
    int snaps = 0;
    int moves = 0;
    int minimiseAll = 0;
};
SnapMoveCalls& snapMoveCalls();

void snap(int64_t arrowKey);
void moveToNextScreen(bool right);
void minimiseAll();

}  // namespace cv
