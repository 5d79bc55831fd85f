#pragma once

#include <array>
#include <cstdint>

namespace mac {

// Virtual key codes as they appear in a keyboard event's key-code field: the one table that the
// application, the toolkit and the simulated Mac all use.
namespace KeyCode {
inline constexpr uint16_t a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9;
// The § key under Escape on ISO keyboards.
inline constexpr uint16_t section = 10;
inline constexpr uint16_t b = 11, q = 12, w = 13, e = 14, r = 15, y = 16, t = 17;
inline constexpr uint16_t one = 18, two = 19, three = 20, four = 21, six = 22, five = 23;
inline constexpr uint16_t nine = 25, seven = 26, eight = 28, zero = 29;
inline constexpr uint16_t rightBracket = 30, o = 31, u = 32, leftBracket = 33, i = 34, p = 35;
inline constexpr uint16_t returnKey = 36, l = 37, j = 38, k = 40, n = 45, m = 46, period = 47;
inline constexpr uint16_t tab = 48, space = 49;
// The key marked Delete on a Mac keyboard, which deletes backwards.
inline constexpr uint16_t backspace = 51;
inline constexpr uint16_t escape = 53, rightCommand = 54, leftCommand = 55, leftShift = 56;
inline constexpr uint16_t capsLock = 57, leftOption = 58, leftControl = 59, rightShift = 60;
inline constexpr uint16_t rightOption = 61, rightControl = 62, function = 63;
// The numeric keypad's Enter.
inline constexpr uint16_t enter = 76;
inline constexpr uint16_t f5 = 96, f6 = 97, f7 = 98, f3 = 99, f8 = 100, f9 = 101, f11 = 103;
// The key that PC keyboards label PrtSc.
inline constexpr uint16_t f13 = 105;
inline constexpr uint16_t f10 = 109, f12 = 111;
inline constexpr uint16_t home = 115, pageUp = 116, forwardDelete = 117, f4 = 118, end = 119, f2 = 120;
inline constexpr uint16_t pageDown = 121, f1 = 122;
inline constexpr uint16_t left = 123, right = 124, down = 125, up = 126;
// The Mission Control key on current Mac keyboards.
inline constexpr uint16_t missionControl = 160;

// The digit keys 1 to 9 in that order; the 5 and 6 keys are not in code order.
inline constexpr std::array<uint16_t, 9> digits = {one, two, three, four, five, six, seven, eight, nine};
}  // namespace KeyCode

}  // namespace mac
