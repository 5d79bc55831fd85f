#include "main/placement/SnapMove.h"

namespace cv {

void snap(int64_t) {}

void moveToNextScreen(bool) {}

void minimiseAll() {}

}  // namespace cv
