#include "platform/Utf8.h"

#include <cstdint>

namespace mac {

std::string repairedUtf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The length of the sequence and the allowed range of its second byte, which rules out
        // overlong forms, surrogates and values above U+10FFFF.
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Take the longest valid prefix; an incomplete one is a single invalid part.
        size_t taken = 1;
        while (taken < length && i + taken < n) {
            const auto c = static_cast<uint8_t>(bytes[i + taken]);
            const uint8_t lo = taken == 1 ? low : 0x80;
            const uint8_t hi = taken == 1 ? high : 0xBF;
            if (c < lo || c > hi)
                break;
            ++taken;
        }
        if (taken == length)
            out.append(bytes.substr(i, length));
        else
            out += replacement;
        i += taken;
    }
    return out;
}

}  // namespace mac
