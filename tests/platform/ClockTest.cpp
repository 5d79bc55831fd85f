/*
 * Checks that a virtual clock moves by positive steps and ignores negative or earlier ones.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(VirtualClock, MovesOnlyForward) {
    mac::VirtualClock clock(mac::Date{100});
    clock.advance(2.5);
    EXPECT_EQ(clock.now(), mac::Date{102.5});
    clock.advance(-1);
    clock.set(mac::Date{50});
    EXPECT_EQ(clock.now(), mac::Date{102.5});
}
