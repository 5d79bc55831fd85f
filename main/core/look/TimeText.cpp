/*
 * Turns dates and counts into short text; the date functions share one path, from local calendar
 * fields through strftime.
 */
#include "main/core/look/TimeText.h"

#include <cmath>
#include <ctime>

namespace cv::TimeText {

namespace {

std::tm localTime(mac::Date date) {
    // Floor, as a cast alone would round a negative time towards zero: -0.5 must fall in second
    // -1, not 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.sinceEpoch));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string format(const std::tm& tm, const char* pattern) {
    char buffer[32];
    size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
    return std::string(buffer, n);
}

}  // namespace

std::string shortTime(mac::Date date) {
    return format(localTime(date), "%H:%M");
}

std::string dayString(mac::Date date) {
    return format(localTime(date), "%Y-%m-%d");
}

std::string dayStringBefore(mac::Date date, int days) {
    std::tm tm = localTime(date);
    // Noon of the wanted day: well away from any daylight-saving jump, which happen at night.
    tm.tm_mday -= days;
    tm.tm_hour = 12;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    // Brings the fields back into range, so 2 January less 3 days, day -1, becomes 30 December.
    // With tm_isdst at -1 it works out daylight saving for the wanted day itself.
    std::mktime(&tm);
    return format(tm, "%Y-%m-%d");
}

std::string grouped(int64_t count) {
    // Adding 1 before negating avoids overflow at the smallest int64_t; -5 gives 4 + 1 = 5.
    std::string digits = std::to_string(count < 0 ? -(count + 1) + 1ULL : static_cast<uint64_t>(count));
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes in where the digits left are a multiple of three: for 1234, at i = 1 with
        // three left.
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return count < 0 ? "-" + out : out;
}

}  // namespace cv::TimeText
