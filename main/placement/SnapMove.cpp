#include "main/placement/SnapMove.h"

namespace cv {

SnapMoveCalls& snapMoveCalls() {
    static SnapMoveCalls calls;
    return calls;
}

void snap(int64_t) {
    ++snapMoveCalls().snaps;
}

void moveToNextScreen(bool) {
    ++snapMoveCalls().moves;
}

void minimiseAll() {
    ++snapMoveCalls().minimiseAll;
}

}  // namespace cv
