#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace cv::TimeText {

// A time of day in the user's time zone, hours and minutes on a 24-hour clock ("14:05").
std::string shortTime(mac::Date date);

// The calendar day of `date` in the user's time zone as "yyyy-MM-dd".
std::string dayString(mac::Date date);

// The day string of the calendar day `days` days before the day of `date` (in the user's time
// zone), counted in calendar days, so a daylight-saving change in between moves nothing.
std::string dayStringBefore(mac::Date date, int days);

// A count with thousands grouped by commas ("1,234").
std::string grouped(int64_t count);

}  // namespace cv::TimeText
