#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/DistributedNotificationCenter.h"

namespace cv {
class UpdatedWindow;
class WhatsNewController;
}  // namespace cv

namespace cv::Hooks {

// The prefix of every hook's distributed notification name.
constexpr std::string_view prefix = "com.corvalen.mac.";

// Runs the handler of the hook `name` for a notification that arrived. Until the self-test is
// built each handler only records that it ran.
void handle(std::string_view name, const mac::DistributedNotification& notification);

// "updatedpreview": shows the updated window for the releases after `lastVersion` (none when
// empty), writes its items and, a second later, its card sizes to "Corvalen-updated.log" and its
// picture to "Corvalen-updated.png".
void updatedPreview(UpdatedWindow& window, const std::string& lastVersion);
// "whatsnewsnapshot": the release notes' content as "Corvalen-whatsnew.png", 480 × 480 points.
void whatsNewSnapshot(WhatsNewController& whatsNew);

// The hooks that ran, oldest first.
const std::vector<std::string>& handled();

}  // namespace cv::Hooks
