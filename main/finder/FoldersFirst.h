#pragma once

namespace cv::FoldersFirst {

// Finder's "_FXSortFoldersFirst" as a Boolean, false when missing or of another type. The
// switch of the fix.
bool isOn();

// When `on` differs from `isOn`, writes Finder's "_FXSortFoldersFirst" and
// "_FXSortFoldersFirstOnDesktop" and synchronises Finder's preferences.
void set(bool on);

}  // namespace cv::FoldersFirst
