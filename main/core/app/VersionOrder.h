#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace cv::VersionOrder {

namespace detail {

// A version piece as a signed whole number of any length: its sign and its digits without
// leading zeros. Anything else is 0.
struct Piece {
    bool negative = false;
    std::string digits;
};

inline Piece piece(std::string_view text) {
    Piece out;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        out.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    size_t firstNonZero = text.find_first_not_of('0');
    out.digits = firstNonZero == std::string_view::npos ? "" : std::string(text.substr(firstNonZero));
    if (out.digits.empty())
        out.negative = false;
    return out;
}

inline int comparePieces(const Piece& a, const Piece& b) {
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int magnitude = 0;
    if (a.digits.size() != b.digits.size())
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    else if (a.digits != b.digits)
        magnitude = a.digits < b.digits ? -1 : 1;
    return a.negative ? -magnitude : magnitude;
}

inline std::vector<Piece> pieces(std::string_view version) {
    std::vector<Piece> out;
    size_t start = 0;
    while (start <= version.size()) {
        size_t dot = version.find('.', start);
        std::string_view part =
            version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!part.empty())
            out.push_back(piece(part));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return out;
}

}  // namespace detail

// -1 when version `a` is older than `b`, 0 when equal, 1 when newer. Versions are dot-separated
// signed whole numbers of any length; a missing piece counts as 0 and anything else in a piece
// reads as 0, so "1.6" and "1.6.0" are equal.
inline int compare(std::string_view a, std::string_view b) {
    using namespace detail;
    auto left = pieces(a);
    auto right = pieces(b);
    const size_t count = std::max(left.size(), right.size());
    for (size_t i = 0; i < count; ++i) {
        int order = comparePieces(i < left.size() ? left[i] : Piece{}, i < right.size() ? right[i] : Piece{});
        if (order != 0)
            return order;
    }
    return 0;
}

}  // namespace cv::VersionOrder
