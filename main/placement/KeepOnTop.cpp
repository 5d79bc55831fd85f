#include "main/placement/KeepOnTop.h"

namespace cv {

void KeepOnTop::unpinAll() {}

void KeepOnTop::toggleFrontWindow() {}

}  // namespace cv
