#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::Base64 {

// Standard Base64 with padding and no line breaks.
std::string encode(const std::vector<uint8_t>& bytes);
// Nothing for text that is not standard Base64.
std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace cv::Base64
