#include "main/selftest/SelfTestParts.h"

namespace cv {

std::vector<SelfTestPart> selfTestParts() {
    // No scripted test is built yet: a run calls none, and a part name asked for is unknown.
    return {};
}

}  // namespace cv
