#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace mac {

// Date texts of fixed patterns in the user's locale and time zone, as a date formatter with a
// fixed format gives them: "d" and "dd" the day, "MMM" the abbreviated and "MMMM" the full month
// name of the locale, "yyyy" the year, "HH" and "mm" the 24-hour time, text in single quotes as
// it stands ("''" for a quote); other characters are copied.
std::string formatDate(Date date, std::string_view pattern);

// Whether the two moments fall on the same calendar day of the user's time zone.
bool isSameDay(Date a, Date b);

}  // namespace mac
