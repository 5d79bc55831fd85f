// Date texts of fixed patterns: the locale's month names, quoted text and the same calendar day.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/DateFormat.h"

namespace mac {
namespace {

// A local time, built the way the formatter reads it back.
Date local(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return {static_cast<double>(std::mktime(&tm))};
}

TEST(DateFormatTest, FixedPatternsUseTheLocalesMonthNames) {
    struct Case {
        Date date;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {local(2026, 1, 5, 9, 5), "d MMM yyyy", "5 Jan 2026"},
        {local(2026, 12, 31, 23, 59), "d MMM yyyy 'at' HH:mm", "31 Dec 2026 at 23:59"},
        {local(2026, 3, 7, 9, 5), "'today at' HH:mm", "today at 09:05"},
        {local(2026, 9, 17, 0, 0), "dd MMMM yyyy", "17 September 2026"},
        {local(2026, 9, 7, 0, 0), "'it''s' d", "it's 7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDate(c.date, c.pattern), c.text) << c.pattern;
}

TEST(DateFormatTest, SameDayFollowsTheLocalCalendar) {
    EXPECT_TRUE(isSameDay(local(2026, 3, 7, 0, 1), local(2026, 3, 7, 23, 59)));
    EXPECT_FALSE(isSameDay(local(2026, 3, 7, 23, 59), local(2026, 3, 8, 0, 1)));
    EXPECT_FALSE(isSameDay(local(2025, 3, 7, 12, 0), local(2026, 3, 7, 12, 0)));
}

}  // namespace
}  // namespace mac
