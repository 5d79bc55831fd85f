#pragma once

namespace cv::Updater {

// Creates and starts the update controller on first use.
void controller();
// Starts a background check 15 seconds after launch.
void checkOnLaunch();
// Starts a check the user asked for.
void checkNow();

}  // namespace cv::Updater
