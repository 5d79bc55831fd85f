#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::UpdateBadge {

// Posted on the default notification centre whenever the badge is set or cleared.
constexpr std::string_view changed = "CorvalenUpdateBadgeChanged";

// The version of an update waiting to be installed.
const std::optional<std::string>& version();
void setVersion(std::optional<std::string> version);
// Installs the waiting update, or starts an update check.
void open();

}  // namespace cv::UpdateBadge
