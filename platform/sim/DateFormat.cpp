/*
 * Turns a Date into text from a letter pattern and tells whether two dates share a calendar day.
 * Both go through localTime, so results depend on the process's time zone. formatDate walks the
 * pattern once, taking either a quoted stretch or a run of one repeated character at each step.
 */
#include "platform/DateFormat.h"

#include <array>
#include <cmath>
#include <ctime>

namespace mac {

namespace {

// The simulated Mac's locale is English.
constexpr std::array<const char*, 12> shortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> longMonths = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};

std::tm localTime(Date date) {
    // Rounds down because a plain cast goes towards zero: -0.5 has to become -1, the second before
    // the epoch, and not 0.
    const auto t = static_cast<std::time_t>(std::floor(date.sinceEpoch));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

// For 5 March 2024 at 9:07, "d MMM yyyy 'at' HH:mm" gives "5 Mar 2024 at 09:07".
std::string formatDate(Date date, std::string_view pattern) {
    const std::tm tm = localTime(date);
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // Quoted text as it stands; two quotes make one, inside quotes or out.
            ++i;
            if (i < pattern.size() && pattern[i] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            // Copies up to the closing quote, so 'o''clock' gives o'clock. Without a closing quote
            // the rest of the pattern is taken as text.
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
            case 'd':
                out += run >= 2 ? twoDigits(tm.tm_mday) : std::to_string(tm.tm_mday);
                break;
            case 'M':
                // tm_mon counts from 0: March is 2, which indexes the name tables directly but
                // needs 1 added to print as 3 or 03.
                if (run >= 4)
                    out += longMonths[size_t(tm.tm_mon)];
                else if (run == 3)
                    out += shortMonths[size_t(tm.tm_mon)];
                else
                    out += run == 2 ? twoDigits(tm.tm_mon + 1) : std::to_string(tm.tm_mon + 1);
                break;
            case 'y':
                out += std::to_string(tm.tm_year + 1900);
                break;
            case 'H':
                out += run >= 2 ? twoDigits(tm.tm_hour) : std::to_string(tm.tm_hour);
                break;
            case 'm':
                out += run >= 2 ? twoDigits(tm.tm_min) : std::to_string(tm.tm_min);
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

bool isSameDay(Date a, Date b) {
    const std::tm x = localTime(a);
    const std::tm y = localTime(b);
    // The day of the year repeats annually, so the year must match too; two times a minute apart
    // across midnight are different days.
    return x.tm_year == y.tm_year && x.tm_yday == y.tm_yday;
}

}  // namespace mac
