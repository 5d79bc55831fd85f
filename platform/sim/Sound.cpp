#include "platform/Sound.h"

#include "platform/sim/SimSound.h"

namespace mac {

namespace {
int beeps = 0;
}  // namespace

void beep() {
    ++beeps;
}

int sim::beepCount() {
    return beeps;
}

}  // namespace mac
