#pragma once

#include <filesystem>
#include <functional>

#include "platform/ui/Alert.h"

namespace cv::MoveToApplications {

// The folder applications are installed in ("/Applications").
std::filesystem::path applications();
// True when the running bundle is in an Applications folder (the system's or the user's) or in
// a build folder, where no move is offered.
bool isInPlace();

// Offers to move the application into the Applications folder. True only when the copy is in
// place, its opening a second from now has been handed to a shell and `terminate` was called;
// false in every other case (nothing to do, declined, cancelled, failed).
bool offerIfNeeded(const std::function<void()>& terminate);
// The offer itself: Move to Applications or not now, and a box to stop asking.
mac::Alert offer();

}  // namespace cv::MoveToApplications
