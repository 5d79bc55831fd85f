#pragma once

#include <optional>
#include <string>

namespace cv::FoldersFirst {

// Finder's "_FXSortFoldersFirst" read as a Boolean: a Boolean as itself, the number 1 as true
// and 0 as false; nothing for a missing value or any other.
std::optional<bool> storedSwitch();

// The switch of the fix: `storedSwitch`, false when it reads as nothing.
bool isOn();

// Called by `setOn`: when the switch differs, writes Finder's "_FXSortFoldersFirst" and
// "_FXSortFoldersFirstOnDesktop", synchronises Finder's preferences and offers to restart
// Finder. Switching off a value that reads as nothing does nothing.
void set(bool on);

// The alert that offers to restart Finder so that it picks up a change of its preferences:
// "Restart Finder" restarts it, "Later" leaves it. Modal; returns once answered.
void offerRestart(const std::string& message);

// Asks Finder to quit, forces it after 13 ticks of 0.25 seconds, and opens it again 0.4 seconds
// after it went; opens it at once when it does not run.
void restartFinder();

}  // namespace cv::FoldersFirst
