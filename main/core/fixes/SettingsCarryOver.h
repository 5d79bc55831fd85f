#pragma once

namespace cv::SettingsCarryOver {

// Run at every launch: brings the settings of the former settings domain over once (keys the
// current domain lacks, and start at login), then removes that domain; and stores the task
// manager switch off for a user who had switched the Windows shortcuts off.
void run();

// Registers the application as a login item on the first run only; a refusal is not retried.
void enableStartAtLoginFirstTime();

}  // namespace cv::SettingsCarryOver
