#include "main/selftest/InputLock.h"

namespace cv {

bool selfTestStopped = false;

}  // namespace cv
