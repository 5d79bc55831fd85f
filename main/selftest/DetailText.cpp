/*
 * Turns numbers, geometry, lists, flags and dates into fixed text, so a detail compares and reads
 * the same wherever it is written. The number form is the base: points and rectangles are built
 * from it. Nothing here keeps state, so the calls may come in any order.
 */
#include "main/selftest/DetailText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace cv::DetailText {

std::string number(double value) {
    // Handled first, so the search for a point further down never makes "inf.0" of an infinity.
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    // Fixed notation has no exponent: the largest double needs 309 digits and the tiniest ones
    // well over 300 decimals, all within 400.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // The shortest fixed form of 960 is "960", which becomes "960.0"; 0.5 already has its point.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string whole(int64_t value) {
    return std::to_string(value);
}

std::string point(mac::Point p) {
    return "(" + number(p.x) + ", " + number(p.y) + ")";
}

std::string rect(const mac::Rect& r) {
    return "(" + number(r.origin.x) + ", " + number(r.origin.y) + ", " + number(r.size.width) + ", " +
           number(r.size.height) + ")";
}

mac::Rect integral(const mac::Rect& r) {
    // Edges are rounded, not the size: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2,
    // width 2.
    const double minX = std::floor(r.minX()), minY = std::floor(r.minY());
    return {minX, minY, std::ceil(r.maxX()) - minX, std::ceil(r.maxY()) - minY};
}

std::string list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ", ";
        out += '"';
        // Read as unsigned, the bytes of UTF-8 text from 0x80 up don't count as below 0x20 and
        // pass through unchanged.
        for (unsigned char c : texts[i]) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                        out += escaped;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
        out += '"';
    }
    return out + "]";
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

std::string date(mac::Date when) {
    // Floor keeps times before 1970 in their own second: -0.5 becomes -1, 23:59:59, where a plain
    // cast would give 0.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(when.sinceEpoch));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

}  // namespace cv::DetailText
