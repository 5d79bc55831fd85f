#include "platform/Utf8.h"

#include <cstdint>

namespace mac {

namespace {

// How many bytes from `i` on form one well-formed sequence (0 when none does), and in `taken`
// how many bytes make up the longest part that could start one: the maximal invalid part when
// the answer is 0.
size_t sequenceAt(std::string_view bytes, size_t i, size_t& taken) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    taken = 1;
    if (b < 0x80)
        return 1;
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
    if (length == 0)
        return 0;
    while (taken < length && i + taken < bytes.size()) {
        const auto c = static_cast<uint8_t>(bytes[i + taken]);
        const uint8_t lo = taken == 1 ? low : 0x80;
        const uint8_t hi = taken == 1 ? high : 0xBF;
        if (c < lo || c > hi)
            break;
        ++taken;
    }
    return taken == length ? length : 0;
}

}  // namespace

std::string repairedUtf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t taken = 0;
        if (size_t length = sequenceAt(bytes, i, taken))
            out.append(bytes.substr(i, length));
        else
            out += replacement;
        i += taken;
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t taken = 0;
        if (!sequenceAt(text, i, taken))
            return false;
        i += taken;
    }
    return true;
}

void removeLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto c = static_cast<uint8_t>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp =
                ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            n = 4;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

}  // namespace mac
