#pragma once

#include <string>
#include <string_view>

namespace cv::ScratchName {

// A new random UUID in its usual text form: upper-case hexadecimal digits in groups of 8, 4, 4,
// 4 and 12, joined by hyphens.
std::string uuid();
// `prefix` followed by a new UUID: the name of a scratch pasteboard or folder no one else uses.
std::string with(std::string_view prefix);

}  // namespace cv::ScratchName
