/*
 * Builds names from random hexadecimal digits, drawn anew at each call, so two calls practically
 * never give the same one.
 */
#include "main/selftest/ScratchName.h"

#include <random>

namespace cv::ScratchName {

std::string uuid() {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::random_device device;
    std::string text;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        unsigned digit = device() & 15;
        // Version 4, variant 1, as a random UUID has them.
        if (i == 12)
            digit = 4;
        // Keeps the two low bits and sets the high one: 14 & 3 is 2, giving 10, "A".
        if (i == 16)
            digit = 8 + (digit & 3);
        text += digits[digit];
    }
    return text;
}

std::string with(std::string_view prefix) {
    return std::string(prefix) + uuid();
}

}  // namespace cv::ScratchName
