#pragma once

#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace cv::DockNewWindow {

// The address of the application whose Dock icon lies at a point, or nothing. Until the Dock
// helpers are built no icon is found.
std::optional<std::string> dockApp(mac::Point at);
// Opens another window of the application, starting it when it is not running.
void open(const std::string& address);

}  // namespace cv::DockNewWindow
