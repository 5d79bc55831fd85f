/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters, each group
 * passing through one 24-bit number. `encode` accepts any input, while `decode` gives up at the
 * first character that does not fit. Empty input gives an empty result in both directions, not a
 * failure.
 */
#include "main/onboarding/Base64.h"

namespace cv::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t chunk = uint32_t(bytes[i]) << 16 |
                               (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += alphabet[chunk >> 18 & 63];
        out += alphabet[chunk >> 12 & 63];
        // Missing bytes entered the chunk as zero and show as "=": the single byte 77 becomes
        // "TQ==".
        out += i + 1 < bytes.size() ? alphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + size_t(k)];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // "=" falls through to `valueOf` and is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun nothing but padding may follow, so "TQ=A" is refused.
            if (padding || (v[k] = valueOf(c)) < 0)
                return std::nullopt;
        }
        const uint32_t chunk =
            uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(uint8_t(chunk >> 16));
        // Two padding characters leave one byte and one leaves two, so "TQ==" gives back just 77.
        if (padding < 2)
            out.push_back(uint8_t(chunk >> 8));
        if (padding < 1)
            out.push_back(uint8_t(chunk));
    }
    return out;
}

}  // namespace cv::Base64
