#pragma once

#include <array>
#include <string_view>

#include "platform/Geometry.h"

namespace cv {

// Applications that keep running without windows.
constexpr std::array<std::string_view, 3> closeQuitsExcluded = {"com.apple.finder", "com.apple.Music",
                                                                "com.spotify.client"};
// How long an application gets to close the window before its windows are counted.
constexpr double closeQuitsDelay = 0.8;

// The close-means-close check for a left press at a window-server point: when the press is on a
// close button, the application is asked to quit once the window has closed and it has no window
// left on any Space.
void checkCloseClick(mac::Point at);

// Opens a new Finder window, starting Finder on the home folder when it is not running.
void openFinderWindow();

}  // namespace cv
