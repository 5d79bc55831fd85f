#pragma once

#include <array>
#include <cstdint>

namespace cv {

// Virtual key codes as they appear in a keyboard event's key-code field.
namespace Key {
constexpr int64_t a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9;
// The § key under Escape on ISO keyboards.
constexpr int64_t section = 10;
constexpr int64_t b = 11, q = 12, w = 13, e = 14, y = 16, t = 17;
constexpr int64_t four = 21, five = 23;
constexpr int64_t rightBracket = 30, o = 31, leftBracket = 33, i = 34, p = 35;
constexpr int64_t returnKey = 36, l = 37, n = 45, m = 46, period = 47;
constexpr int64_t tab = 48, space = 49;
// The key marked Delete on a Mac keyboard.
constexpr int64_t backspace = 51;
constexpr int64_t escape = 53, rightCommand = 54, leftCommand = 55;
// The numeric keypad's Enter.
constexpr int64_t enter = 76;
// The key that PC keyboards label PrtSc.
constexpr int64_t f13 = 105;
constexpr int64_t home = 115, forwardDelete = 117, f4 = 118, end = 119, f2 = 120;
constexpr int64_t left = 123, right = 124, down = 125, up = 126;

// The digit keys 1 to 9 in that order; the 5 and 6 keys are not in code order.
constexpr std::array<int64_t, 9> digits = {18, 19, 20, 21, 23, 22, 26, 28, 25};
}  // namespace Key

}  // namespace cv
