#pragma once

#include <string>

namespace cv {

// Opens the application with that bundle identifier (launching it, or bringing it to the front)
// without waiting; false when no such application is installed.
bool openApp(const std::string& bundleIdentifier);

// Opens a new Finder window, starting Finder on the home folder when it is not running.
void openFinderWindow();

}  // namespace cv
