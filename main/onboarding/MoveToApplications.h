#pragma once

namespace cv::MoveToApplications {

// Offers to move the application into the Applications folder; true when a copy there is
// being started and this process ends. Until the offer is built it never moves anything.
bool offerIfNeeded();

}  // namespace cv::MoveToApplications
