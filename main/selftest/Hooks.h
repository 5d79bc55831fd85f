#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/DistributedNotificationCenter.h"

namespace cv::Hooks {

// The prefix of every hook's distributed notification name.
constexpr std::string_view prefix = "com.corvalen.mac.";

// Runs the handler of the hook `name` for a notification that arrived. Until the self-test is
// built each handler only records that it ran.
void handle(std::string_view name, const mac::DistributedNotification& notification);

// The hooks that ran, oldest first.
const std::vector<std::string>& handled();

}  // namespace cv::Hooks
