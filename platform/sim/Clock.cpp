/*
 * Gives the real time in seconds since the Unix epoch, fractions included.
 */
#include "platform/Clock.h"

#include <chrono>

namespace mac {

Date RealClock::now() const {
    using namespace std::chrono;
    return {duration<double>(system_clock::now().time_since_epoch()).count()};
}

VirtualClock::VirtualClock(Date start) : current_(start) {}

}  // namespace mac
