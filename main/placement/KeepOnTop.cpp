#include "main/placement/KeepOnTop.h"

namespace cv {

KeepOnTop& KeepOnTop::shared() {
    static KeepOnTop instance;
    return instance;
}

void KeepOnTop::unpinAll() {
    ++unpinAllCalls;
}

void KeepOnTop::toggleFrontWindow() {
    ++toggleCalls;
}

}  // namespace cv
