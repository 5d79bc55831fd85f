#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Geometry.h"

namespace cv {

// The text forms of the details in self-test result lines, written the same way by every test
// and check.
namespace DetailText {

// The shortest decimal text that reads back as the same value, with ".0" on a whole value:
// 0.5, 1.0, 960.0, -3.0.
std::string number(double value);
std::string whole(int64_t value);
// "(x, y)" with both in number form.
std::string point(mac::Point p);
// "(x, y, width, height)" with each in number form.
std::string rect(const mac::Rect& r);
// The smallest rectangle with whole-number edges that contains `r`.
mac::Rect integral(const mac::Rect& r);
// ["a", "b"]: each text quoted, with a quotation mark, backslash or control character escaped.
std::string list(const std::vector<std::string>& texts);
std::string boolean(bool value);
// A date in UTC as the logs write it: 2025-03-01 14:05:09 +0000.
std::string date(mac::Date when);

}  // namespace DetailText

}  // namespace cv
