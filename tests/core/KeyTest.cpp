/*
 * Pins a few digit key codes and checks that heldModifiers drops the bits that arrow keys and
 * other flags add.
 */
#include <gtest/gtest.h>

#include "main/core/keys/EventFlags.h"
#include "platform/KeyCodes.h"

namespace cv {
namespace {

TEST(Keys, DigitsAndModifierMasking) {
    // Codes do not rise with the digit: index 4 holds 23 and index 5 holds 22.
    EXPECT_EQ(mac::KeyCode::digits[0], 18);
    EXPECT_EQ(mac::KeyCode::digits[4], 23);
    EXPECT_EQ(mac::KeyCode::digits[5], 22);
    EXPECT_EQ(mac::KeyCode::digits[8], 25);
    struct Row {
        uint64_t flags;
        uint64_t held;
    } rows[] = {
        {0x10000 | Flag::option, Flag::option},
        {arrowFlags | Flag::control | Flag::option, Flag::control | Flag::option},
        {0x100 | Flag::command, Flag::command},
        {0, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(heldModifiers(row.flags), row.held);
}

}  // namespace
}  // namespace cv
